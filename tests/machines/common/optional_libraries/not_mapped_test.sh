#!/usr/bin/env bash
# The programs name no optional library as NEEDED, and a plain run of kestrone-monitor maps
# none of them (nor the TLS stack that libmicrohttpd brings); switching metrics on maps it.
# Usage: not_mapped_test.sh <program folder>
set -u
built=$1
fail() { echo "FAIL: $*"; exit 1; }
optional='libmicrohttpd|libgnutls|libXrandr|libX11|libcanberra|libsystemd|libpci|libcurl'

for program in kestrone kestrone-monitor; do
  needed=$(readelf -d "$built/$program" | grep NEEDED) || fail "readelf $program"
  echo "$needed" | grep -E "$optional" && fail "$program needs an optional library"
done
ldd "$built/kestrone-monitor" | grep -E "$optional" && fail "kestrone-monitor loads one through another"

work=$(mktemp -d)
trap 'kill $pid 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
cp -r "$built/kestrone-monitor" "$built/libnvgpio.so" "$built/Root.ini" "$built/Torvel.ini" \
  "$built/sim" "$work/"
sed -i 's/^DelayMs=.*/DelayMs=0/' "$work/sim/machine.ini"

# Maps of a run once it has printed its first tick line; "$@" are its options.
maps_of_run() {
  rm -f "$work/out"
  mkfifo "$work/out"
  "$work/kestrone-monitor" --ticks=3 "$@" >"$work/out" 2>"$work/err" &
  pid=$!
  exec 3<"$work/out"
  read -r -t 30 line <&3 || { cat "$work/err"; fail "no tick line from kestrone-monitor $*"; }
  cat "/proc/$pid/maps"
  cat <&3 >/dev/null
  exec 3<&-
  wait "$pid" || fail "kestrone-monitor $* ended with $?: $(cat "$work/err")"
}

plain=$(maps_of_run) || { echo "$plain"; exit 1; }
echo "$plain" | grep -E "$optional" && fail "a plain run maps an optional library"
metrics=$(maps_of_run --metrics=127.0.0.1:0) || { echo "$metrics"; exit 1; }
echo "$metrics" | grep -q libmicrohttpd || fail "metrics switched on did not load libmicrohttpd"
echo "optional libraries: none needed, none mapped in a plain run"
