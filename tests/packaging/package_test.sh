#!/usr/bin/env bash
# The Debian package as its ecosystem checks it: built by CPack into a temporary folder,
# lintian without errors, the desktop entry and the AppStream file valid, dependencies
# found from the shared libraries, the files where the FHS puts them.
set -euo pipefail
build=$1

# CI installs these with scripts/deps.sh; a missing one is a fault, not a skip.
for tool in cpack lintian desktop-file-validate appstreamcli dpkg-deb dpkg-shlibdeps systemd-analyze; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/deps.sh)"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/out/kestrone_*.deb)
echo "-- $(basename "$deb")"

dpkg-deb -f "$deb" Depends >"$work/depends"
for dep in libqt6widgets6 libsqlite3-0 libpci3 libcurl4 xdg-utils; do
  grep -q "$dep" "$work/depends" || fail "Depends lacks $dep: $(cat "$work/depends")"
done

# Libraries of optional features, opened when first used: the beep needs these where a
# desktop plays it, the metrics endpoint, display modes, notices and power-off theirs; a
# server does without them.
for rec in libmicrohttpd12 libx11-6 libxrandr2 libsystemd0 libcanberra0 libcanberra-pulse \
           sound-theme-freedesktop; do
  dpkg-deb -f "$deb" Recommends | grep -q "$rec" || fail "Recommends lacks $rec"
done
grep -q libmicrohttpd "$work/depends" && fail "Depends names an optional library: $(cat "$work/depends")"

dpkg-deb -x "$deb" "$work/root"
for f in usr/bin/kestrone usr/bin/kestrone-monitor usr/lib/kestrone/Root.ini \
         usr/lib/kestrone/sounds/alarm.wav \
         usr/share/doc/kestrone/copyright usr/share/doc/kestrone/changelog.gz; do
  [ -e "$work/root/$f" ] || fail "not in the package: $f"
done
grep -qx "ExecStart=/usr/bin/kestrone-monitor --machine=host" \
  "$work/root/usr/lib/systemd/system/kestrone-monitor.service" || fail "unit ExecStart"
for size in 16 24 32 48 64 128 256; do
  icon=$work/root/usr/share/icons/hicolor/${size}x${size}/apps/kestrone.png
  file "$icon" | grep -q "$size x $size" || fail "icon $size: $(file "$icon")"
done

echo "-- desktop-file-validate"
desktop-file-validate "$work/root/usr/share/applications/org.kestrone.Kestrone.desktop"
echo "-- appstreamcli validate"
appstreamcli validate --no-net "$work/root/usr/share/metainfo/org.kestrone.Kestrone.metainfo.xml"
echo "-- systemd-analyze verify"
# The package is not installed here, so its program cannot be found; anything else is a fault.
{ systemd-analyze verify "$work/root/usr/lib/systemd/system/kestrone-monitor.service" 2>&1 || true; } |
  { grep -v "/usr/bin/kestrone-monitor is not executable" || true; } >"$work/verify"
[ ! -s "$work/verify" ] || fail "system unit: $(cat "$work/verify")"
echo "-- lintian"
lintian --fail-on error --tag-display-limit 0 "$deb" | tee "$work/lintian"
echo "OK"
