#!/usr/bin/env bash
# The window program under a real X server, on a copy of the program folder: one window per
# user, the tray (trayer as the notification area) and "-M", a desktop without a
# notification area, the keyboard alone, a lock left by a killed copy, and the stop signal.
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

echo "-- the keyboard alone"
# A log with one record; the keys below must not lose it unasked.
log=$work/kestrone/Error.log
printf '[Log]\nLogItem=1\n[ErrorRecord]\nStatus1=kept\n' >"$log"
"$kestrone" 2>"$work/err4" &
first=$!; pids+=($first)
wait_for window_shown || fail "no window for the keyboard: $(cat "$work/err4")"
wid=$(window_shown | head -n1)
# Focusing the window again re-activates it, which Qt takes as a fresh start of its keyboard,
# so it is done only where another window had the focus.
front() { xdotool windowfocus --sync "$wid" && sleep 0.3; }
keys() { xdotool key --delay 100 "$@" && sleep 0.5; }
titled() { xdotool search --onlyvisible --name "^$1\$"; }
gone() {  # waits for the window titled $1 to close
  for _ in $(seq 150); do titled "$1" >/dev/null 2>&1 || return 0; sleep 0.1; done
  fail "the window \"$1\" stayed"
}
answer() {  # the question titled $1 is up: the key $2 answers it
  wait_for titled "$1" || fail "no question \"$1\""
  xdotool windowfocus --sync "$(titled "$1" | head -n1)" && xdotool key "$2"
  gone "$1"
  front
}
kept() { grep -q '^Status1=kept' "$log"; }
front
# The first Tab is the Core clock: its page, a step up, Apply three Tabs on, the 5-second
# test, then Escape. The keyboard must be back on the Core clock, not in the hidden page.
keys Tab Return
keys Up Tab Tab Tab space
wait_for titled 'Test New Clock Frequency' || fail "Apply ran no clock test"
gone 'Test New Clock Frequency'
front
keys Escape
# Eight Shift+Tabs from the Core clock are the Preferences key; four Tabs on its page reach
# "Clean Log File". Enter there is OK: the page closes, nothing is asked, the log stays.
keys shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab Return
keys Tab Tab Tab Tab Return
sleep 1
titled 'Test New Clock Frequency' >/dev/null && fail "a key of the closed overclocking page ran the clock test"
titled 'Clean Log File' >/dev/null && fail "Enter on Clean Log File asked instead of OK"
kept || fail "Enter on Clean Log File emptied the log"
# The keyboard is back on the Preferences key. Space on Clean Log File asks first: No keeps
# the log, Yes empties it.
keys Return Tab Tab Tab Tab space
answer 'Clean Log File' Escape
kept || fail "the log was emptied after No"
keys space
answer 'Clean Log File' Return
grep -q '^LogItem=0' "$log" || fail "the log was not emptied after Yes: $(cat "$log")"
keys Escape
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
