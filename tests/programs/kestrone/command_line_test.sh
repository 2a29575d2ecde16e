#!/usr/bin/env bash
# What the window program says when it cannot start as asked: an option it does not know, a
# display that cannot be reached, a start-up box; plainly, under one "kestrone: ", with an
# ordinary failure status and never an abort.
set -uo pipefail
program_dir=$1

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

export XDG_RUNTIME_DIR=$work/run XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config \
  HOME=$work/home
mkdir -p -m 700 "$XDG_RUNTIME_DIR" "$HOME"

# An option it does not know: refused with the usage, nothing started.
for option in --bogus -x --machine; do
  out=$(QT_QPA_PLATFORM=offscreen timeout 20 "$program_dir/kestrone" "$option" 2>&1)
  status=$?
  [ "$status" -eq 2 ] || fail "$option: status $status: $out"
  grep -qx "kestrone: unknown argument \"$option\"" <<<"$out" || fail "$option: $out"
  grep -q '^usage: kestrone ' <<<"$out" || fail "$option: no usage: $out"
done
echo "ok unknown options"

# A display that nothing serves.
n=7391
while [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
out=$(env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE DISPLAY=":$n" \
  timeout 20 "$program_dir/kestrone" 2>&1)
status=$?
[ "$status" -ne 0 ] && [ "$status" -lt 128 ] || fail "display :$n: status $status: $out"
grep -q "^kestrone: the display \":$n\" cannot be reached" <<<"$out" || fail "display: $out"
grep -qi 'reinstall' <<<"$out" && fail "display: Qt's advice shown: $out"
echo "ok unreachable display"

# Start-up boxes on standard error: the text under the program's name alone, each line.
# $1: name; $2: what to do to a fresh copy of the program folder ($dir); $3: the lines
run_box_case() {
  local name=$1 damage=$2 expected=$3
  dir=$work/$name
  cp -a "$program_dir" "$dir"
  eval "$damage"
  QT_QPA_PLATFORM=offscreen "$dir/kestrone" >"$work/$name.out" 2>&1 &
  local pid=$!
  pids+=($pid)
  for _ in $(seq 150); do
    grep -qF "$(head -n1 <<<"$expected")" "$work/$name.out" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -TERM "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  while IFS= read -r line; do
    grep -qxF "$line" "$work/$name.out" || fail "$name: no line \"$line\" in: $(cat "$work/$name.out")"
  done <<<"$expected"
  grep -qE '^kestrone: (: |Kestrone: |Warring: )' "$work/$name.out" &&
    fail "$name: a title or an empty one before the text: $(cat "$work/$name.out")"
  echo "ok $name"
}
run_box_case no-skin 'rm "$dir/skin/Skin.ini"' "kestrone: Cannot get Html View Window position
kestrone: The skin file $work/no-skin/skin/Skin.ini does not exist."
run_box_case package-damaged \
  'for f in "$dir"/KSTHLP*.rcc; do head -c 100 "$f" >"$f.cut"; mv "$f.cut" "$f"; done' \
  "kestrone: DLL load false!"
echo PASS
