#!/usr/bin/env bash
# The Debian package as its ecosystem checks it: built by CPack into a temporary folder,
# lintian without errors or warnings, the desktop entry and the AppStream file valid,
# dependencies found from the shared libraries, the files where the FHS puts them, the
# licence stated, and a manual page for each program that names every option it takes.
set -euo pipefail
build=$1

# CI installs these with scripts/deps.sh; a missing one is a fault, not a skip.
for tool in cpack lintian desktop-file-validate appstreamcli dpkg-deb dpkg-shlibdeps systemd-analyze groff; do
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
         usr/share/doc/kestrone/copyright usr/share/doc/kestrone/changelog.gz \
         usr/share/lintian/overrides/kestrone; do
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
# The user manager's folders are the test's own.
mkdir -m 700 "$work/home" "$work/run"
for unit in system user; do
  { HOME=$work/home XDG_RUNTIME_DIR=$work/run systemd-analyze "--$unit" verify \
      "$work/root/usr/lib/systemd/$unit/kestrone-monitor.service" 2>&1 || true; } |
    { grep -v "/usr/bin/kestrone-monitor is not executable" || true; } >"$work/verify"
  [ ! -s "$work/verify" ] || fail "$unit unit: $(cat "$work/verify")"
done
# A failed start-up check (no card, unsupported model, ...) ends with 78 (EX_CONFIG); a restart
# would only fail again, every RestartSec, for ever.
for unit in system user; do
  grep -qx "RestartPreventExitStatus=78" "$work/root/usr/lib/systemd/$unit/kestrone-monitor.service" ||
    fail "$unit unit restarts after a failed start-up check"
done
echo "-- licence and maintainer"
grep -q "example" <(dpkg-deb -f "$deb" Maintainer Homepage) && fail "placeholder fields: $(dpkg-deb -f "$deb" Maintainer Homepage)"
copyright=$work/root/usr/share/doc/kestrone/copyright
grep -qx "License: GPL-3+" "$copyright" || fail "copyright names no GPL-3+ licence"
grep -q "/usr/share/common-licenses/GPL-3" "$copyright" || fail "copyright does not point at the licence text"
grep -q "<project_license>GPL-3.0-or-later</project_license>" \
  "$work/root/usr/share/metainfo/org.kestrone.Kestrone.metainfo.xml" || fail "metainfo project_license"

echo "-- manual pages"
for program in kestrone kestrone-monitor kestrone-reg; do
  page=$work/root/usr/share/man/man1/$program.1.gz
  [ -f "$page" ] || fail "no manual page for $program"
  gzip -cd "$page" | LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z 2>"$work/groff" || fail "$program.1: groff failed"
  [ ! -s "$work/groff" ] || fail "$program.1: $(cat "$work/groff")"
  gzip -cd "$page" | LC_ALL=C.UTF-8 groff -man -Tutf8 -P-cbou 2>/dev/null >"$work/$program.txt"
  { grep -q "^NAME" "$work/$program.txt" && grep -q "^SYNOPSIS" "$work/$program.txt"; } ||
    fail "$program.1 lacks NAME or SYNOPSIS"
  # Every option the program's own usage text names is in its page.
  "$work/root/usr/bin/$program" --help >"$work/usage" 2>&1 || fail "$program --help: $(cat "$work/usage")"
  options=$(grep -oE -- "(^|[^[:alnum:]-])--?[[:alpha:]][[:alnum:]-]*" "$work/usage" | grep -oE -- "--?[[:alpha:]][[:alnum:]-]*" | sort -u)
  [ -n "$options" ] || fail "$program --help names no option"
  for option in $options; do
    grep -qF -- "$option" "$work/$program.txt" || fail "$program.1 does not document $option"
  done
done

echo "-- lintian"
lintian --fail-on error,warning --tag-display-limit 0 "$deb" | tee "$work/lintian"
echo "OK"
