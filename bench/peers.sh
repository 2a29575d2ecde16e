#!/usr/bin/env bash
# Kestrone beside its peers, all running together on this machine under a private Xvfb:
# the window (simulated machine) beside a bare Qt window, psensor and gkrellm; the headless
# monitor serving metrics beside prometheus-node-exporter. Prints CPU, memory (RSS, PSS, USS)
# and wakeups, and each peer's ratio to Kestrone. The exporters are left idle for the first
# half of the run and scraped at a fixed rate, over kept-open connections where the server
# allows, in the second half; the CPU a scrape costs is what the second half took beyond the
# first.
#   bench/peers.sh [build folder] [seconds]     (SCRAPE_RATE=scrapes a second, default 10)
# The peers are the benchmark's own packages: bash scripts/deps.sh --bench
# Writes only in a scratch folder under /tmp; listens on 127.0.0.1 only.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
secs=${2:-120}
rate=${SCRAPE_RATE:-10}
. "$here/measure.sh"

work=$(mktemp -d /tmp/kestrone-peers.XXXXXX)
trap 'stop_all; rm -rf "$work"' EXIT
cd "$work"
# The peers keep their settings in the home folder: a scratch one.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_CACHE_HOME=$work/home/.cache XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM SESSION_MANAGER
start_xvfb "$work"
if command -v dbus-daemon >/dev/null; then
    dbus-daemon --session --nofork --address="unix:path=$work/bus" >/dev/null 2>&1 &
    pids+=($!)
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/bus"
else
    unset DBUS_SESSION_BUS_ADDRESS
fi

# The window and the monitor each on a copy of the program folder: each locks its machine.
cp -a "$build/kestrone" "$work/window"
cp -a "$build/kestrone" "$work/monitor"
kport=$(free_port)
nport=$(free_port)
declare -A pid
names=()
run() {  # name command...
    local name=$1
    shift
    if ! command -v "$1" >/dev/null; then
        echo "$name: not installed (bash scripts/deps.sh --bench), left out" >&2
        return
    fi
    "$@" >/dev/null 2>&1 &
    pid[$name]=$!
    pids+=($!)
    names+=("$name")
}
run kestrone "$work/window/kestrone"
run "bare Qt window" "$build/bench/bare_window"
run psensor psensor
run gkrellm gkrellm
run kestrone-monitor "$work/monitor/kestrone-monitor" --metrics="127.0.0.1:$kport"
run node-exporter prometheus-node-exporter --web.listen-address="127.0.0.1:$nport"

up() { curl -sf -o /dev/null "http://127.0.0.1:$1/metrics"; }
for _ in $(seq 300); do
    [ -S "$XDG_RUNTIME_DIR/Dravo Kestrone.socket" ] && up "$kport" &&
        { [ -z "${pid[node-exporter]:-}" ] || up "$nport"; } && break
    sleep 0.1
done
sleep 5  # past start-up
for n in "${names[@]}"; do kill -0 "${pid[$n]}" 2>/dev/null || { echo "$n ended early" >&2; exit 1; }; done

declare -A cpu0 sw0 cpu1 sw1 cpu2 sw2
snapshot() {  # the arrays' suffix
    local -n cpu=cpu$1 sw=sw$1
    local n
    for n in "${names[@]}"; do
        cpu[$n]=$(cpu_ns "${pid[$n]}")
        sw[$n]=$(switches "${pid[$n]}")
    done
}
now() { date +%s.%N; }

t0=$(now); snapshot 0
sleep $((secs / 2))
t1=$(now); snapshot 1
# The scraper: each exporter `rate` times a second on one connection, as Prometheus keeps it.
scrapes=$(python3 - "$((secs - secs / 2))" "$rate" "$kport" "$nport" <<'PY'
import http.client, sys, time
secs, rate, ports = float(sys.argv[1]), float(sys.argv[2]), sys.argv[3:]
conns, done = {}, {p: 0 for p in ports}
start = time.monotonic()
k = 0
while True:
    due = start + k / rate
    if due - start >= secs:
        break
    time.sleep(max(0.0, due - time.monotonic()))
    for p in ports:
        try:
            c = conns.get(p) or http.client.HTTPConnection("127.0.0.1", int(p), timeout=5)
            c.request("GET", "/metrics")
            r = c.getresponse()
            r.read()
            done[p] += r.status == 200
            conns[p] = None if r.will_close else c
            if r.will_close:
                c.close()
        except OSError:
            conns[p] = None
    k += 1
print(" ".join(str(done[p]) for p in ports))
PY
)
t2=$(now); snapshot 2
read -r kscrapes nscrapes <<<"$scrapes"
declare -A mem
for n in "${names[@]}"; do mem[$n]=$(memory_kb "${pid[$n]}"); done

# name -> "cpu% rss pss uss wakeups/s [µs per scrape]" over the GUI run, or for an exporter its
# idle half and its scraped half.
declare -A row
for n in "${names[@]}"; do
    read -r rss pss uss <<<"${mem[$n]}"
    case $n in
        kestrone-monitor | node-exporter)
            count=$([ "$n" = kestrone-monitor ] && echo "$kscrapes" || echo "$nscrapes")
            row[$n]=$(awk -v a="${cpu0[$n]}" -v b="${cpu1[$n]}" -v c="${cpu2[$n]}" \
                -v sa="${sw0[$n]}" -v sb="${sw1[$n]}" -v t0="$t0" -v t1="$t1" -v t2="$t2" \
                -v n="$count" -v r="$rss" -v p="$pss" -v u="$uss" 'BEGIN {
                    idle = (b - a) / (t1 - t0)            # ns a second
                    extra = (c - b) - idle * (t2 - t1)
                    printf "%.4f %d %d %d %.2f %.1f", idle / 1e7, r, p, u, (sb - sa) / (t1 - t0),
                        (n > 0 ? extra / n / 1e3 : -1) }')
            ;;
        *)
            row[$n]=$(awk -v a="${cpu0[$n]}" -v c="${cpu2[$n]}" -v sa="${sw0[$n]}" \
                -v sc="${sw2[$n]}" -v t0="$t0" -v t2="$t2" -v r="$rss" -v p="$pss" -v u="$uss" \
                'BEGIN { printf "%.4f %d %d %d %.2f", (c - a) / (t2 - t0) / 1e7, r, p, u,
                         (sc - sa) / (t2 - t0) }')
            ;;
    esac
done

# One table a group; each figure with its ratio to Kestrone's.
table() {  # base name, then the others
    local base=$1 n
    shift
    for n in "$base" "$@"; do
        [ -n "${row[$n]:-}" ] || continue
        printf '%s\t%s\t%s\n' "$n" "${row[$n]}" "${row[$base]}"
    done | awk -F'\t' '
        function cell(v, b, unit, fmt) {
            s = sprintf(fmt, v) unit
            if (NR > 1) s = s sprintf(" (%s)", (b > 0 ? sprintf("%.2f×", v / b) : "—"))
            return s
        }
        { split($2, v, " "); split($3, b, " ")
          printf "| %s | %s | %s | %s | %s | %s |", $1, cell(v[1], b[1], " %", "%.3f"),
              cell(v[2] / 1024, b[2] / 1024, " MB", "%.1f"), cell(v[3] / 1024, b[3] / 1024, " MB", "%.1f"),
              cell(v[4] / 1024, b[4] / 1024, " MB", "%.1f"), cell(v[5], b[5], "", "%.1f")
          if (6 in v) printf " %s |", cell(v[6], b[6], " µs", "%.0f")
          printf "\n" }'
}

ran=$(awk -v a="$t0" -v b="$t2" 'BEGIN {printf "%.0f", b - a}')
echo "Together for $ran s under Xvfb on $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)."
echo
echo "Windows, over the whole run (ratio to Kestrone's window in brackets):"
echo
echo "| program | CPU (of a core) | RSS | PSS | USS | wakeups/s |"
echo "|---|---|---|---|---|---|"
table kestrone "bare Qt window" psensor gkrellm
echo
echo "Exporters: CPU and wakeups idle in the first half; $rate scrapes/s each in the second half" \
    "($kscrapes and $nscrapes answered); memory at the end (ratio to kestrone-monitor):"
echo
echo "| program | CPU idle | RSS | PSS | USS | wakeups/s idle | CPU per scrape |"
echo "|---|---|---|---|---|---|---|"
table kestrone-monitor node-exporter
