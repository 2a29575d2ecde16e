#!/usr/bin/env bash
# The window through a real screen-reader client: AT-SPI on its own session bus, the program
# under Xvfb with accessibility on, and tests/window/atspi_client.py reading the tree.
set -euo pipefail
program_dir=$1
here=$(cd "$(dirname "$0")" && pwd)

for tool in Xvfb dbus-run-session /usr/libexec/at-spi-bus-launcher; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "SKIP: python3-pyatspi is not installed"; exit 77; }

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

cp -a "$program_dir" "$work/kestrone"
export XDG_RUNTIME_DIR=$work/run XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config HOME=$work/home
mkdir -p -m 700 "$XDG_RUNTIME_DIR" "$HOME"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
export LANG=C.UTF-8 LC_ALL=C.UTF-8

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"

export KESTRONE=$work/kestrone/kestrone HERE=$here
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
