#!/usr/bin/env bash
# The alarm as a user hears it. kestrone-monitor runs on a copy of the simulated machine with
# the card above its temperature limit; it beeps into a PulseAudio server of the test's own
# whose only sink is a null sink, and the sink's monitor is recorded and measured with sox,
# second by second:
#   - "Beeper Enable" on: sound in every second, the sound theme's warning from the cache;
#   - "Beeper Enable" off: the same alarm, and not a sample of sound;
#   - no sound theme: the program's own alarm tone in every second.
# Nothing reaches a real sound card or a user's desktop: PULSE_SERVER names the test's server.
#
# Run as root (CI), pulseaudio only warns; what it needs is a runtime folder and a HOME of
# its own (cookie, state) and -n, so that it loads the null sink and its socket and nothing
# else. A new server per case starts with an empty sample cache.
set -euo pipefail
program_dir=$1 subsystem=$2

for tool in pulseaudio pactl parecord sox; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
ls /usr/lib/*/libcanberra-0.30/libcanberra-pulse.so >/dev/null 2>&1 ||
  { echo "SKIP: libcanberra-pulse is not installed"; exit 77; }
[ -e /usr/share/sounds/freedesktop/stereo/dialog-warning.oga ] ||
  { echo "SKIP: sound-theme-freedesktop is not installed"; exit 77; }

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
wait_for() {  # up to 60 s for the condition
  for _ in $(seq 600); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}
start() {  # remembers a process started in the background, for the cleanup
  pids+=("$1")
}
stop() {  # SIGNAL PID: ends one of our own processes by its id
  kill "-$1" "$2" 2>/dev/null || true
  wait "$2" 2>/dev/null || true
  local left=() p
  for p in "${pids[@]}"; do [ "$p" = "$2" ] || left+=("$p"); done
  pids=("${left[@]}")
}

unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS JOURNAL_STREAM NOTIFY_SOCKET \
  CANBERRA_DRIVER XDG_STATE_HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME
settings="HKLM\\Software\\Dravo\\Ostrevan\\$subsystem\\save\\Temp1"
ticks_after_first_beep=6  # the recording is measured over the first five seconds of beeps
seconds=5
rms_heard=0.002  # the theme's warning is about 0.02 per second, the program's tone 0.15

# ticked FILE N: the monitor has written N tick lines to FILE.
ticked() { [ "$(grep -c '  core ' "$1" 2>/dev/null)" -ge "$2" ]; }
recording() { [ -n "$(pactl list short source-outputs)" ]; }

# rms FILE START LENGTH: the RMS amplitude of that stretch of the recording.
rms() { sox "$1" -n trim "$2" "$3" stat 2>&1 | awk '/^RMS +amplitude/ {print $3}'; }

# run_case NAME BEEP THEME: one monitor run into a fresh server; leaves $case/rec.wav,
# $case/out, $case/err and $case/samples.
run_case() {
  local name=$1 beep=$2 theme=$3
  case=$work/$name
  mkdir -p "$case/run" "$case/home"
  chmod 700 "$case/run"
  export HOME=$case/home XDG_RUNTIME_DIR=$case/run PULSE_RUNTIME_PATH=$case/run/pulse
  export PULSE_SERVER=unix:$case/run/native
  if [ "$theme" = theme ]; then unset XDG_DATA_DIRS; else export XDG_DATA_DIRS=$case/no-themes; fi

  pulseaudio -n --daemonize=no --use-pid-file=no --exit-idle-time=-1 --disallow-exit \
    --log-target=stderr \
    -L "module-null-sink sink_name=alarm_sink" \
    -L "module-native-protocol-unix auth-anonymous=1 socket=$case/run/native" \
    2>"$case/pulseaudio.log" &
  local server=$!
  start "$server"
  wait_for pactl info || fail "$name: the sound server did not start: $(cat "$case/pulseaudio.log")"

  cp -a "$program_dir" "$case/kestrone"
  local reg=$case/kestrone/kestrone-reg store=$case/kestrone/sim/registry.db
  "$reg" --store "$store" set "$settings" HiLimit REG_DWORD 10 >/dev/null  # below any reading
  "$reg" --store "$store" set "$settings" Beep REG_BINARY "$beep" >/dev/null
  # The driver's component starts at once and the program's waits for it jump: the case is
  # about the beeps, not about them.
  sed -i 's/^DelayMs=.*/DelayMs=0/; s/^Waits=.*/Waits=jump/' "$case/kestrone/sim/machine.ini"

  parecord --latency-msec=20 --device=alarm_sink.monitor --file-format=wav "$case/rec.wav" &
  local recorder=$!
  start "$recorder"
  wait_for recording || fail "$name: the recorder did not start"

  "$case/kestrone/kestrone-monitor" >"$case/out" 2>"$case/err" &
  local monitor=$!
  start "$monitor"
  wait_for ticked "$case/out" $((ticks_after_first_beep + 1)) ||
    fail "$name: the monitor did not tick: $(cat "$case/out" "$case/err")"
  stop INT "$recorder"
  stop TERM "$monitor"
  grep -q 'Temperature abnormal!' "$case/out" || fail "$name: no alarm: $(cat "$case/out")"
  pactl list short samples >"$case/samples"
  stop TERM "$server"
}

# heard_every_second NAME: the recording from its first sound on holds sound in each second.
heard_every_second() {
  local name=$1 case=$work/$1
  sox "$case/rec.wav" "$case/from-first.wav" silence 1 0 0.1%
  local figures=() r
  for s in $(seq 0 $((seconds - 1))); do
    r=$(rms "$case/from-first.wav" "$s" 1)
    figures+=("$r")
    awk -v r="$r" -v min="$rms_heard" 'BEGIN { exit !(r + 0 >= min) }' ||
      fail "$name: second $((s + 1)) after the first beep is silent (RMS ${figures[*]})"
  done
  echo "$name: RMS per second from the first beep: ${figures[*]}"
}

echo "-- Beeper Enable on"
run_case beep-on 01 theme
heard_every_second beep-on
grep -q 'dialog-warning' "$work/beep-on/samples" ||
  fail "the theme's warning is not in the sample cache: $(cat "$work/beep-on/samples")"
[ "$(wc -l <"$work/beep-on/samples")" = 1 ] || fail "more than one sound cached: $(cat "$work/beep-on/samples")"
grep -q 'no sound' "$work/beep-on/err" && fail "said there is no sound: $(cat "$work/beep-on/err")"

echo "-- Beeper Enable off"
run_case beep-off 00 theme
length=$(soxi -D "$work/beep-off/rec.wav")
figures=()
for s in $(seq 0 $(( ${length%.*} - 1 ))); do figures+=("$(rms "$work/beep-off/rec.wav" "$s" 1)"); done
echo "beep-off: RMS per second of the whole recording (${length} s): ${figures[*]}"
whole=$(rms "$work/beep-off/rec.wav" 0 "$length")
awk -v r="$whole" 'BEGIN { exit !(r + 0 == 0) }' || fail "sound with the beep off: RMS $whole"
[ ! -s "$work/beep-off/samples" ] || fail "a sound was loaded with the beep off: $(cat "$work/beep-off/samples")"

echo "-- no sound theme"
run_case no-theme 01 none
heard_every_second no-theme
grep -q 'kestrone-alarm' "$work/no-theme/samples" ||
  fail "the program's own tone is not in the sample cache: $(cat "$work/no-theme/samples")"
echo "OK"
