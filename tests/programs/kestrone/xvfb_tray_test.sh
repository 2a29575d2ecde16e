#!/usr/bin/env bash
# The way back from every way of hiding the window, on a real X server with a window manager
# (openbox): with a notification area (trayer) the window hides into it by the skin's
# Minimize key, the tray menu, the window manager's minimise and a start with -M, and comes
# back by the tray menu, a double-click on the icon and a second start; without one it stays
# a minimised window in the taskbar and comes back by a second start or the window manager.
set -euo pipefail
program_dir=$1

for tool in Xvfb trayer xdotool xprop xwininfo openbox; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

source "$(dirname "$0")/xvfb_common.sh"
openbox >/dev/null 2>&1 &
pids+=($!)
# Qt names several windows after the program: the frame is the large one, the tray icon the
# small one embedded in trayer.
window_id() {
  local w WIDTH
  for w in $(xdotool search --name '^Kestrone$'); do
    eval "$(xdotool getwindowgeometry --shell "$w")"
    [ "$WIDTH" -ge 100 ] && { echo "$w"; return 0; }
  done
  return 1
}
# Mapped, not iconic, 640 x 480 in the middle of the 1024 x 768 screen.
restored() {
  local w
  w=$(window_id) || return 1
  xwininfo -id "$w" | grep -q 'IsViewable' || return 1
  xprop -id "$w" WM_STATE | grep -q 'Normal' || return 1
  local geo
  geo=$(xdotool getwindowgeometry "$w")
  echo "$geo" | grep -q 'Geometry: 640x480' || return 1
  echo "$geo" | grep -q 'Position: 192,144' || return 1
}
# A window hidden before it was ever shown may not exist on the server at all.
hidden() { local w; w=$(window_id) || return 0; ! xwininfo -id "$w" | grep -q 'IsViewable'; }
iconic() { xprop -id "$(window_id)" WM_STATE | grep -q 'Iconic'; }
listening() { test -S "$socket"; }
tray_icon() {  # the centre of our icon embedded in trayer, in screen coordinates
  xwininfo -root -tree | awk '/"Kestrone": \("kestrone"/ {
    split($(NF-1), g, "[x+]"); split($NF, a, "+");
    if (g[1] > 4 && g[1] < 100) { print a[2] + int(g[1] / 2), a[3] + int(g[2] / 2); exit }
  }' | grep .
}
tray_menu() {  # the icon's menu when it is open: a small window of ours, larger than the icon
  local w WIDTH HEIGHT
  for w in $(xdotool search --onlyvisible --classname kestrone); do
    eval "$(xdotool getwindowgeometry --shell "$w")"
    [ "$WIDTH" -gt 40 ] && [ "$WIDTH" -lt 400 ] && [ "$HEIGHT" -gt 40 ] && { echo "$w"; return 0; }
  done
  return 1
}
tray_menu_first_enabled() {  # right-click the icon, take the first enabled item
  read -r x y < <(tray_icon)
  # The first menu of a run can take a while to appear on a loaded machine; keys sent before
  # it is mapped go nowhere.
  for _ in 1 2 3; do
    xdotool mousemove "$x" "$y" click 3
    wait_for tray_menu && break
  done
  tray_menu >/dev/null || fail "the tray menu did not open"
  xdotool key Down Return
  wait_for menu_closed || true
}
menu_closed() { ! tray_menu; }

hide_by() {  # $1: way of hiding; the window is shown
  case $1 in
    key) xdotool mousemove --window "$(window_id)" 577 30 click 1 ;;
    menu) tray_menu_first_enabled ;;  # Maximize is greyed out: Minimize is the first
    wm) xdotool windowminimize "$(window_id)" ;;
  esac
}
restore_by() {
  case $1 in
    menu) tray_menu_first_enabled ;;
    double-click)
      read -r x y < <(tray_icon)
      xdotool mousemove "$x" "$y" click --repeat 2 --delay 80 1
      ;;
    second-start) "$kestrone" >/dev/null 2>&1 || fail "second start exited with $?" ;;
    wm) xdotool windowactivate "$(window_id)" ;;
  esac
}

echo "-- with a notification area"
# trayer now and then dies at start while the window manager is still taking the screen.
for _ in 1 2 3; do
  trayer --edge top --align right --widthtype request --height 24 >/dev/null 2>&1 &
  tray_host=$!
  pids+=($tray_host)
  for _ in $(seq 100); do xdotool search --classname trayer >/dev/null 2>&1 && break; sleep 0.1; done
  kill -0 "$tray_host" 2>/dev/null && xdotool search --classname trayer >/dev/null 2>&1 && break
done
xdotool search --classname trayer >/dev/null 2>&1 || fail "trayer did not start"
for hide in key menu wm start; do
  for restore in menu double-click second-start; do
    args=()
    [ "$hide" = start ] && args=(-M)
    "$kestrone" "${args[@]}" 2>"$work/err" &
    pid=$!; pids+=($pid)
    wait_for listening || fail "$hide/$restore: never listened: $(cat "$work/err")"
    if [ "$hide" != start ]; then
      wait_for restored || fail "$hide/$restore: the window did not open"
      hide_by "$hide"
    fi
    if [ "$hide" = start ]; then
      wait_for tray_icon || fail "$hide/$restore: no icon: $(cat "$work/err")"
    else
      wait_for window_id || fail "$hide/$restore: no window"
    fi
    wait_for hidden || fail "$hide/$restore: the window did not hide"
    sleep 0.3
    restore_by "$restore"
    wait_for restored || fail "$hide/$restore: the window did not come back"
    echo "ok $hide / $restore"
    stop "$pid"
  done
done

# Hidden starts in a row, brought back each time: by a second start made while the first is
# still starting (it must wait for the answer, not fail), by a double-click or by the menu once
# the icon is there. A race with the window manager lost the window now and then.
starts=${KESTRONE_TRAY_STARTS:-36}
for i in $(seq "$starts"); do
  way=$(( i % 3 ))
  "$kestrone" -M 2>"$work/err" &
  pid=$!; pids+=($pid)
  case $way in
    0)
      wait_for listening || fail "start $i: never listened: $(cat "$work/err")"
      "$kestrone" >/dev/null 2>"$work/err2" \
        || fail "start $i: second start during start-up exited with $?: $(cat "$work/err2")"
      ;;
    1|2)
      wait_for tray_icon || fail "start $i: no icon: $(cat "$work/err")"
      wait_for hidden || fail "start $i: the window did not stay hidden"
      sleep 0.3
      if [ "$way" = 1 ]; then restore_by double-click; else restore_by menu; fi
      ;;
  esac
  wait_for restored || fail "start $i (way $way): the window did not come back: $(cat "$work/err")"
  stop "$pid"
done
echo "ok $starts hidden starts brought back"

# Two starts at the same instant: one runs and shows its window, the other hands over and
# ends with success.
for i in 1 2 3 4 5; do
  "$kestrone" 2>"$work/err-a" & a=$!; pids+=($a)
  "$kestrone" 2>"$work/err-b" & b=$!; pids+=($b)
  wait_for restored || fail "same instant $i: no window: $(cat "$work/err-a" "$work/err-b")"
  ended=
  for _ in $(seq 300); do
    if ! kill -0 "$a" 2>/dev/null; then ended=$a; running=$b; break; fi
    if ! kill -0 "$b" 2>/dev/null; then ended=$b; running=$a; break; fi
    sleep 0.1
  done
  [ -n "$ended" ] || fail "same instant $i: both copies still run"
  wait "$ended" || fail "same instant $i: the second copy exited with $?: $(cat "$work/err-a" "$work/err-b")"
  stop "$running"
done
echo "ok two starts at the same instant"

kill -9 "$tray_host"
wait_for sh -c '! xdotool search --classname trayer' || fail "trayer did not end"

echo "-- without a notification area"
for hide in key wm start; do
  for restore in second-start wm; do
    args=()
    [ "$hide" = start ] && args=(-M)
    "$kestrone" "${args[@]}" 2>"$work/err" &
    pid=$!; pids+=($pid)
    wait_for listening || fail "$hide/$restore: never listened: $(cat "$work/err")"
    if [ "$hide" != start ]; then
      wait_for restored || fail "$hide/$restore: the window did not open"
      hide_by "$hide"
    fi
    wait_for window_id || fail "$hide/$restore: no window at all"
    wait_for iconic || fail "$hide/$restore: not a minimised window in the taskbar"
    restore_by "$restore"
    wait_for restored || fail "$hide/$restore: the window did not come back"
    echo "ok $hide / $restore"
    stop "$pid"
  done
done
echo "PASS"
