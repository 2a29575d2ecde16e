#!/usr/bin/env bash
# Idle CPU and resident memory of the window on the simulated machine under Xvfb, beside a
# bare Qt window measured in the same run.
#   bench/window_idle.sh [build folder] [seconds]
set -euo pipefail
build=${1:-build}
secs=${2:-60}
work=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT
cp -a "$build/kestrone" "$work/kestrone"
export XDG_RUNTIME_DIR=$work/run; mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 & pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
rss() { awk '/VmRSS/ {print $2}' "/proc/$1/status"; }
hz=$(getconf CLK_TCK)

"$work/kestrone/kestrone" 2>/dev/null & k=$!; pids+=($k)
"$build/bench/bare_window" & b=$!; pids+=($b)
for _ in $(seq 300); do [ -S "$XDG_RUNTIME_DIR/Dravo Kestrone.socket" ] && break; sleep 0.1; done
sleep 5  # past start-up
k0=$(ticks $k); b0=$(ticks $b)
sleep "$secs"
k1=$(ticks $k); b1=$(ticks $b)
echo "kestrone: $(awk -v t=$((k1 - k0)) -v hz=$hz -v s=$secs 'BEGIN {printf "%.2f", 100 * t / hz / s}') % of a core over ${secs} s, RSS $(rss $k) kB"
echo "bare Qt window: $(awk -v t=$((b1 - b0)) -v hz=$hz -v s=$secs 'BEGIN {printf "%.2f", 100 * t / hz / s}') % of a core, RSS $(rss $b) kB"
