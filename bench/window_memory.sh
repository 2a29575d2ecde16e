#!/usr/bin/env bash
# Resident memory of the window on the simulated machine beside a bare Qt window, both under
# one Xvfb in one run, from /proc/<pid>/smaps_rollup: RSS, PSS and USS (private clean and
# dirty), as ratios to the bare window. With "--detail", the mappings where the window holds
# most beyond the bare window (private memory by mapped file, heap and anonymous memory).
#   bench/window_memory.sh [build folder] [seconds to settle] [--detail]
set -euo pipefail
build=${1:-build}
settle=${2:-8}
detail=${3:-}
work=$(mktemp -d)
pids=()
# The programs first, the X server last.
trap 'for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
      sleep 0.5; rm -rf "$work"' EXIT
cp -a "$build/kestrone" "$work/kestrone"
export XDG_RUNTIME_DIR=$work/run; mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM QT_SCALE_FACTOR
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 & pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"

"$work/kestrone/kestrone" 2>/dev/null & k=$!; pids+=($k)
"$build/bench/bare_window" & b=$!; pids+=($b)
for _ in $(seq 300); do [ -S "$XDG_RUNTIME_DIR/Dravo Kestrone.socket" ] && break; sleep 0.1; done
sleep "$settle"  # past start-up and the first updates

# kB: rss pss uss
figures() {
    awk '/^Rss:/ {r=$2} /^Pss:/ {p=$2} /^Private_(Clean|Dirty):/ {u+=$2}
         END {print r, p, u}' "/proc/$1/smaps_rollup"
}
read -r kr kp ku < <(figures $k)
read -r br bp bu < <(figures $b)
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
printf '%-16s %8s %8s %8s  (kB)\n' "" RSS PSS USS
printf '%-16s %8d %8d %8d\n' kestrone "$kr" "$kp" "$ku" "bare Qt window" "$br" "$bp" "$bu"
printf '%-16s %8s %8s %8s\n' "ratio" "$(ratio $kr $br)" "$(ratio $kp $bp)" "$(ratio $ku $bu)"

if [ "$detail" = "--detail" ]; then
    # Private kB by what is mapped: a file's basename, [heap], or anonymous.
    private() {
        awk '/^[0-9a-f]+-[0-9a-f]+ / {n = (NF >= 6 ? $6 : "[anon]"); sub(/.*\//, "", n)}
             /^Private_(Clean|Dirty):/ {u[n] += $2}
             END {for (n in u) print n, u[n]}' "/proc/$1/smaps"
    }
    private $k | sort >"$work/k"
    private $b | sort >"$work/b"
    echo
    echo "where the window holds more private memory than the bare window (kB):"
    join -a1 -e0 -o 0,1.2,2.2 "$work/k" "$work/b" |
        awk '{d = $2 - $3; if (d >= 64) printf "%8d  %s (window %d, bare %d)\n", d, $1, $2, $3}' |
        sort -rn | head -25
fi
