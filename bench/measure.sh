# Shared by the bench scripts (sourced): a private Xvfb, and what a process costs read from
# /proc. Everything they start is recorded in `pids` and ended on exit.

pids=()
# A signal ends the script through its exit trap, which ends what it started.
trap 'exit 130' INT TERM HUP PIPE
stop_all() {
    local p
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    sleep 0.5
    for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
}

# Starts Xvfb on a free display and exports DISPLAY; $1 is a scratch folder.
start_xvfb() {
    exec 3>"$1/display"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    pids+=($!)
    local _
    for _ in $(seq 100); do [ -s "$1/display" ] && break; sleep 0.1; done
    exec 3>&-
    export DISPLAY=":$(head -n1 "$1/display")"
}

# Nanoseconds on a CPU, summed over the process's threads.
cpu_ns() {
    cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{s += $1} END {printf "%d", s}'
}

# Context switches (voluntary and not), summed over the threads: each wait that ends is one.
switches() {
    cat /proc/"$1"/task/*/status 2>/dev/null |
        awk '/^(non)?voluntary_ctxt_switches/ {s += $2} END {printf "%d", s}'
}

# "RSS PSS USS" in kB from smaps_rollup.
memory_kb() {
    awk '/^Rss:/ {r = $2} /^Pss:/ {p = $2} /^Private_(Clean|Dirty):/ {u += $2}
         END {printf "%d %d %d", r, p, u}' /proc/"$1"/smaps_rollup
}

# A free port on 127.0.0.1.
free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
