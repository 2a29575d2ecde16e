#!/usr/bin/env bash
# A stop signal while a start-up box waits for its answer ends the window program at once
# instead of waiting for someone to press OK: a skin without the help pane's place, a help
# package that does not load, and another program already watching the machine.
set -euo pipefail
program_dir=$1

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

export QT_QPA_PLATFORM=offscreen
unset DISPLAY WAYLAND_DISPLAY

# $1: name; $2: what to do to a fresh copy of the program folder ($dir)
run_case() {
  local name=$1 damage=$2
  dir=$work/$name
  cp -a "$program_dir" "$dir"
  export XDG_RUNTIME_DIR=$work/run-$name XDG_DATA_HOME=$work/data-$name \
    XDG_CONFIG_HOME=$work/config-$name HOME=$work/home-$name
  mkdir -p -m 700 "$XDG_RUNTIME_DIR" "$HOME"
  eval "$damage"
  "$dir/kestrone" >"$work/$name.out" 2>&1 &
  local pid=$!
  pids+=($pid)
  # Long enough for start-up to reach its box; the box itself cannot be seen offscreen.
  sleep 3
  kill -0 "$pid" 2>/dev/null || fail "$name: ended before the signal: $(cat "$work/$name.out")"
  kill -TERM "$pid"
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then fail "$name: still waiting 10 s after SIGTERM"; fi
  wait "$pid" || true
  echo "ok $name"
}

run_case no-pane-place 'sed -i "s/^HtmlViewPos=.*/HtmlViewPos=1/" "$dir/skin/Skin.ini"'
run_case package-damaged 'for f in "$dir"/KSTHLP*.rcc; do head -c 100 "$f" >"$f.cut"; mv "$f.cut" "$f"; done'
run_case other-program '"$dir/kestrone-monitor" >/dev/null 2>&1 & pids+=($!); sleep 2'
echo PASS
