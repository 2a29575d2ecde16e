# Shared by the window's X server tests; sourced after `program_dir` is set. A private copy
# of the program folder with its own XDG folders, an Xvfb screen of 1024 x 768, and every
# process started into `pids` ended on exit.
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
stop() {  # SIGTERM ends the run with its exit steps and status 0
  kill -TERM "$1"
  wait "$1" || fail "stopped copy exited with $?"
}
