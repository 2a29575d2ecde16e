#!/usr/bin/env bash
# The window program under a real X server, on a copy of the program folder: one window per
# user, the tray (trayer as the notification area) and "-M", a desktop without a
# notification area, a lock left by a killed copy, and the stop signal.
set -euo pipefail
program_dir=$1

for tool in Xvfb trayer xdotool; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

source "$(dirname "$0")/xvfb_common.sh"
window_shown() { xdotool search --onlyvisible --name '^Kestrone$'; }

echo "-- no notification area"
"$kestrone" 2>"$work/err1" &
first=$!; pids+=($first)
wait_for test -S "$socket" || fail "the first copy never listened: $(cat "$work/err1")"
wait_for window_shown || fail "no window without a notification area"
[ "$(grep -c 'no notification area' "$work/err1")" = 1 ] || fail "the missing tray is not said once: $(cat "$work/err1")"
out=$("$kestrone" 2>&1) || fail "second start exited with $?"
[ -z "$out" ] || fail "second start printed: $out"
kill -0 "$first" || fail "the first copy ended"
stop "$first"

echo "-- notification area, start in the tray"
trayer --edge top --align right --widthtype request --height 24 >/dev/null 2>&1 &
pids+=($!)
wait_for xdotool search --classname trayer || fail "trayer did not start"
"$kestrone" -M 2>"$work/err2" &
first=$!; pids+=($first)
wait_for test -S "$socket" || fail "the first copy never listened"
wait_for xdotool search --name '^Kestrone$' || true
window_shown && fail "-M showed the window"
grep -q 'no notification area' "$work/err2" && fail "trayer was not seen as a notification area"
# The running copy answers the probe within 3 s or the second start says so and fails; on a
# loaded machine the window may take a moment more to show, so a user clicks again.
shown=
for _ in 1 2 3; do
  out=$("$kestrone" 2>&1) || fail "second start exited with $?"
  [ -z "$out" ] || fail "second start printed: $out"
  for _ in $(seq 100); do window_shown >/dev/null 2>&1 && { shown=1; break; }; sleep 0.1; done
  [ -n "$shown" ] && break
done
[ -n "$shown" ] || fail "the second start did not bring the window back"

echo "-- a killed copy's lock"
kill -9 "$first"
wait "$first" 2>/dev/null || true
"$kestrone" 2>"$work/err3" &
first=$!; pids+=($first)
wait_for window_shown || fail "a stale lock blocked the next start: $(cat "$work/err3")"
stop "$first"
echo "PASS"
