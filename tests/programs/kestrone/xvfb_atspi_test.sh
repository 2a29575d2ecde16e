#!/usr/bin/env bash
# The window through a real screen-reader client: AT-SPI on its own session bus, the program
# under Xvfb with accessibility on, and atspi_client.py beside it reading the tree.
set -euo pipefail
program_dir=$1
here=$(cd "$(dirname "$0")" && pwd)

for tool in Xvfb dbus-run-session /usr/libexec/at-spi-bus-launcher; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "SKIP: python3-pyatspi is not installed"; exit 77; }

source "$here/xvfb_common.sh"
export LANG=C.UTF-8 LC_ALL=C.UTF-8

export KESTRONE=$kestrone HERE=$here
dbus-run-session -- bash -c '
  set -euo pipefail
  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
  bus=$!
  sleep 1
  QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 "$KESTRONE" 2>"$XDG_RUNTIME_DIR/err" &
  app=$!
  code=0
  timeout 120 /usr/bin/python3 "$HERE/atspi_client.py" || code=$?
  kill -TERM $app 2>/dev/null || true
  wait $app 2>/dev/null || true
  kill $bus 2>/dev/null || true
  exit $code
'
