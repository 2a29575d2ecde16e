#!/usr/bin/env bash
# What the history window costs while it is open and idle with a full hour of data: the same
# program (bench/history_idle.cpp: an hour recorded, a new point every second) shown and
# hidden side by side under a private Xvfb; the difference is the open window's.
#   bench/history_idle.sh [build folder] [seconds]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
secs=${2:-120}
. "$here/measure.sh"
work=$(mktemp -d /tmp/kestrone-history.XXXXXX)
trap 'stop_all; rm -rf "$work"' EXIT
cd "$work"
export XDG_RUNTIME_DIR=$work/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM DBUS_SESSION_BUS_ADDRESS
start_xvfb "$work"

"$build/bench/history_idle" >/dev/null 2>&1 & shown=$!; pids+=($!)
"$build/bench/history_idle" --hidden >/dev/null 2>&1 & hidden=$!; pids+=($!)
sleep 5  # past start-up
t0=$(date +%s.%N)
s0=$(cpu_ns $shown) h0=$(cpu_ns $hidden) ws0=$(switches $shown) wh0=$(switches $hidden)
sleep "$secs"
t1=$(date +%s.%N)
s1=$(cpu_ns $shown) h1=$(cpu_ns $hidden) ws1=$(switches $shown) wh1=$(switches $hidden)
awk -v t="$(awk -v a="$t0" -v b="$t1" 'BEGIN {print b - a}')" -v s="$((s1 - s0))" \
    -v h="$((h1 - h0))" -v ws="$((ws1 - ws0))" -v wh="$((wh1 - wh0))" 'BEGIN {
    printf "history window shown: %.3f %% of a core, %.1f wakeups/s over %.0f s\n", s / t / 1e7, ws / t, t
    printf "history window hidden: %.3f %% of a core, %.1f wakeups/s\n", h / t / 1e7, wh / t
    printf "the open window: +%.3f %% of a core, +%.1f wakeups/s\n", (s - h) / t / 1e7, (ws - wh) / t }'
