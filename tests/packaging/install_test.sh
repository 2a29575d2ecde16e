#!/usr/bin/env bash
# cmake --install into a temporary prefix, then the installed programs as a user starts
# them: the headless monitor and the window (offscreen) on the simulated machine. The
# installation is only read; the user's files appear in the XDG folders on first start.
set -euo pipefail
build=$1 subsystem=$2

work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null || true
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "install"; }
for f in bin/kestrone bin/kestrone-monitor bin/kestrone-reg lib/kestrone/Root.ini \
         lib/kestrone/Torvel.ini lib/kestrone/KSTHLP.rcc lib/kestrone/libnvgpio.so \
         lib/kestrone/host/libnvgpio.so lib/kestrone/skin/Skin.ini lib/kestrone/sim/machine.ini \
         lib/kestrone/sim/registry.db lib/kestrone/sim-win98/registry.db lib/kestrone/sounds/alarm.wav \
         share/applications/org.kestrone.Kestrone.desktop \
         share/metainfo/org.kestrone.Kestrone.metainfo.xml \
         share/icons/hicolor/48x48/apps/kestrone.png lib/systemd/system/kestrone-monitor.service \
         lib/systemd/user/kestrone-monitor.service lib/modules-load.d/kestrone.conf \
         lib/udev/rules.d/70-kestrone-i2c.rules; do
  [ -e "$prefix/$f" ] || fail "not installed: $f"
done
for f in Error.log sim/outbox sim/kestrone.lock sim/applied-clocks.ini sim/registry.db-wal; do
  [ ! -e "$prefix/lib/kestrone/$f" ] || fail "the build's own writes were installed: $f"
done
grep -qx "ExecStart=$prefix/bin/kestrone-monitor --machine=host" \
  "$prefix/lib/systemd/system/kestrone-monitor.service" || fail "the unit names another program"

# A read-only installation, as a package leaves it for a user.
chmod -R a-w "$prefix"
export HOME=$work/home XDG_RUNTIME_DIR=$work/run
unset XDG_DATA_HOME XDG_STATE_HOME XDG_CONFIG_HOME WAYLAND_DISPLAY DISPLAY STATE_DIRECTORY JOURNAL_STREAM NOTIFY_SOCKET
mkdir -p -m 700 "$HOME" "$XDG_RUNTIME_DIR"
settings="HKLM\\Software\\Dravo\\Ostrevan\\$subsystem\\save\\Temp1"

echo "-- kestrone-monitor"
"$prefix/bin/kestrone-monitor" --ticks=2 >"$work/out" 2>"$work/err" || fail "monitor exited with $?: $(cat "$work/err")"
[ "$(grep -c 'Video Card Normal' "$work/out")" = 2 ] || fail "monitor output: $(cat "$work/out") $(cat "$work/err")"
store=$HOME/.local/share/kestrone/sim/registry.db
[ -f "$store" ] || fail "no working copy of the simulated machine at $store"
[ -d "$HOME/.local/state/kestrone" ] || fail "no state folder for the error log"
"$prefix/bin/kestrone-reg" query "$settings" LoLimit >/dev/null || fail "kestrone-reg does not find the user's store"

echo "-- kestrone (offscreen)"
"$prefix/bin/kestrone-reg" delete "$settings" LoLimit || fail "kestrone-reg delete"
QT_QPA_PLATFORM=offscreen "$prefix/bin/kestrone" 2>"$work/err2" &
pid=$!
socket="$XDG_RUNTIME_DIR/Dravo Kestrone.socket"
for _ in $(seq 300); do [ -S "$socket" ] && break; kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
[ -S "$socket" ] || fail "the window did not start: $(cat "$work/err2")"
kill -TERM "$pid"
wait "$pid" || fail "the window exited with $?: $(cat "$work/err2")"
pid=
"$prefix/bin/kestrone-reg" query "$settings" LoLimit >/dev/null || fail "the window's exit steps did not save the settings"
echo "OK"
