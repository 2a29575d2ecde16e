#!/usr/bin/env bash
# The window program under a real X server, on a copy of the program folder: one window per
# user, the tray (trayer as the notification area) and "-M", a desktop without a
# notification area, a lock left by a killed copy, and the stop signal.
set -euo pipefail
program_dir=$1

for tool in Xvfb trayer xdotool; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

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
kestrone=$work/kestrone/kestrone
socket="$XDG_RUNTIME_DIR/Dravo Kestrone.socket"

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"

wait_for() {  # up to 30 s for the condition
  for _ in $(seq 300); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}
fail() { echo "FAIL: $*"; exit 1; }
window_shown() { xdotool search --onlyvisible --name '^Kestrone$'; }
stop() {  # SIGTERM ends the run with its exit steps and status 0
  kill -TERM "$1"
  wait "$1" || fail "stopped copy exited with $?"
}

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
# The probe answers within 200 ms or the second start ends quietly, as a user's click
# would; on a loaded machine the first copy may still be starting, so a user clicks again.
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
