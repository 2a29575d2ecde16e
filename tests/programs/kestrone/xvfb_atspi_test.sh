#!/usr/bin/env bash
# The window through a real screen-reader client: AT-SPI on its own session bus, the program
# under Xvfb with accessibility on, and atspi_client.py beside it reading the tree; then an
# alarm of the simulated chip as a reader hears it (atspi_alarm_client.py).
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
run_client() {  # the program and one client on a fresh accessibility bus
  dbus-run-session -- bash -c '
    set -euo pipefail
    /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
    bus=$!
    sleep 1
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 "$KESTRONE" 2>"$XDG_RUNTIME_DIR/err" &
    app=$!
    code=0
    timeout 120 /usr/bin/python3 "$HERE/$0" "$@" || code=$?
    kill -TERM $app 2>/dev/null || true
    wait $app 2>/dev/null || true
    kill $bus 2>/dev/null || true
    exit $code
  ' "$@"
}

echo "-- the window read"
run_client atspi_client.py

echo "-- an alarm heard"
# The chip runs hot from the tenth second for eight seconds; the hour's own hot spot and
# drift are far later than the run.
sed -i 's/^560=spike,Temp1,8,32/10=spike,Temp1,8,70/' "$work/kestrone/sim/chip-scenario.ini"
grep -q '^10=spike,Temp1' "$work/kestrone/sim/chip-scenario.ini" || fail "the scenario has no hot spot to move"
run_client atspi_alarm_client.py 30
