#!/usr/bin/env bash
# Idle CPU and resident memory of the window on the simulated machine under Xvfb, beside a
# bare Qt window measured in the same run.
#   bench/window_idle.sh [build folder] [seconds]
set -euo pipefail
. "$(dirname "$0")/measure.sh"
build=${1:-build}
secs=${2:-60}
work=$(mktemp -d)
trap 'stop_all; rm -rf "$work"' EXIT
cp -a "$build/kestrone" "$work/kestrone"
export XDG_RUNTIME_DIR=$work/run; mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 & pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"

rss() { awk '/VmRSS/ {print $2}' "/proc/$1/status"; }

"$work/kestrone/kestrone" 2>/dev/null & k=$!; pids+=($k)
"$build/bench/bare_window" 2>/dev/null & b=$!; pids+=($b)
for _ in $(seq 300); do [ -S "$XDG_RUNTIME_DIR/Dravo Kestrone.socket" ] && break; sleep 0.1; done
sleep 5  # past start-up
# The threads' time on a CPU in nanoseconds, and their context switches (each wait that ends).
k0=$(cpu_ns $k) b0=$(cpu_ns $b) kw0=$(switches $k) bw0=$(switches $b)
sleep "$secs"
k1=$(cpu_ns $k) b1=$(cpu_ns $b) kw1=$(switches $k) bw1=$(switches $b)
figures() { awk -v t="$1" -v w="$2" -v s="$secs" 'BEGIN {printf "%.3f %% of a core, %.1f wakeups/s", t / s / 1e7, w / s}'; }
echo "kestrone: $(figures $((k1 - k0)) $((kw1 - kw0))) over ${secs} s, RSS $(rss $k) kB"
echo "bare Qt window: $(figures $((b1 - b0)) $((bw1 - bw0))), RSS $(rss $b) kB"
echo "load average $(cut -d' ' -f1-3 /proc/loadavg)"
