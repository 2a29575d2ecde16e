#!/usr/bin/env bash
# The Debian package as its ecosystem checks it: built by CPack into a temporary folder,
# lintian without errors or warnings, the desktop entry and the AppStream file valid,
# dependencies found from the shared libraries, the files where the FHS puts them, the
# licence stated, a manual page for each program that names every option it takes, and the
# card's I2C adapters reachable without hand work (the module, the udev rule, the maintainer
# scripts that apply them where they can).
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
for dep in libqt6widgets6 libsqlite3-0 libpci3 libcurl4 xdg-utils adduser; do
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

echo "-- access to the card's I2C adapters"
modules=$work/root/usr/lib/modules-load.d/kestrone.conf
[ -f "$modules" ] || fail "no modules-load.d file"
[ "$(grep -v -e '^[#;]' -e '^[[:space:]]*$' "$modules")" = i2c-dev ] ||
  fail "modules-load.d loads other than i2c-dev: $(cat "$modules")"
grep -q '^#' "$modules" || fail "modules-load.d: no comment says why i2c-dev is loaded"

rules=$work/root/usr/lib/udev/rules.d/70-kestrone-i2c.rules
[ -f "$rules" ] || fail "no udev rule"
# systemd reads the uaccess tag in 71-seat.rules and 73-seat-late.rules: a rule file that
# sorts after them grants nothing.
printf '%s\n' "$(basename "$rules")" 71-seat.rules 73-seat-late.rules | LC_ALL=C sort -C ||
  fail "$(basename "$rules") sorts after systemd's seat rules"
if udevadm verify --help >/dev/null 2>&1; then
  udevadm verify --resolve-names=never "$rules" || fail "udevadm verify"
fi
# udevadm verify is newer than some systemd releases, so every line is also parsed here:
# continuation lines joined, each rule a comma-separated list of KEY[{attr}] op "value".
key_re='^[A-Z_]+(\{[^}]+\})?(==|!=|\+=|-=|:=|=)"[^"]*"$'
declare -A key=()
vendor_key='ATTRS{vendor}' class_key='ATTRS{class}'
nrules=0
while IFS= read -r line; do
  case $line in ''|'#'*) continue ;; esac
  nrules=$((nrules + 1))
  IFS=',' read -ra tokens <<<"$line"
  for token in "${tokens[@]}"; do
    token=$(sed -E 's/^[[:space:]]+|[[:space:]]+$//g' <<<"$token")
    [[ $token =~ $key_re ]] || fail "udev rule: not KEY op \"value\": [$token] in: $line"
    name=${token%%[=!+:-]*}
    key[$name]=${token#"$name"}
  done
done < <(sed -e ':a' -e '/\\$/{N;s/\\\n//;ba' -e '}' "$rules")
[ "$nrules" = 1 ] || fail "udev rule file holds $nrules rules, one expected"
# The ops matter as much as the values: TAG= would drop the tags other rules set, ATTR{}
# (no S) would look at the i2c-dev device itself, which has no vendor.
for expected in 'SUBSYSTEM=="i2c-dev"' 'SUBSYSTEMS=="pci"' 'ATTRS{vendor}=="0x10de"' \
                'GROUP="i2c"' 'MODE="0660"' 'TAG+="uaccess"'; do
  name=${expected%%[=!+:-]*}
  [ "${key[$name]-}" = "${expected#"$name"}" ] ||
    fail "udev rule: $name is [${key[$name]-absent}], expected ${expected#"$name"}"
done
# The PCI functions of an NVIDIA card and of the board around it: only the card's display
# controllers (class 0x03xxxx, vendor 0x10de) are matched.
vendor_glob=$(sed -E 's/^=="(.*)"$/\1/' <<<"${key[$vendor_key]-}")
class_glob=$(sed -E 's/^=="(.*)"$/\1/' <<<"${key[$class_key]-}")
[ -n "$class_glob" ] || fail "udev rule: no ATTRS{class}== match"
while read -r vendor class want what; do
  got=no
  # shellcheck disable=SC2053 # the rule's values are globs
  [[ $vendor == $vendor_glob && $class == $class_glob ]] && got=yes
  [ "$got" = "$want" ] || fail "udev rule on $what ($vendor, $class): match $got, expected $want"
done <<'TABLE'
0x10de 0x030000 yes GeForce FX (VGA controller)
0x10de 0x030200 yes NVIDIA 3D controller
0x10de 0x038000 yes NVIDIA other display controller
0x10de 0x040300 no the card's HDMI audio function
0x1002 0x030000 no another maker's card
0x8086 0x060400 no the PCI bridge above the card
TABLE

echo "-- maintainer scripts, run against stand-ins"
# Each command the scripts start is a stand-in that logs its arguments and exits with
# RC_<name>; PATH holds nothing else, so the machine's own tools are never reached, and
# /run is a folder of each case's.
dpkg-deb -e "$deb" "$work/control"
stubs=$work/stubs
mkdir "$stubs"
cat >"$stubs/stand-in" <<'STUB'
#!/bin/sh
n=${0##*/}
echo "$n $*" >>"$CALLS"
case $n in
  systemd-detect-virt) rc=${RC_systemd_detect_virt:-0} ;;
  *) eval "rc=\${RC_$n:-0}" ;;
esac
exit "$rc"
STUB
for cmd in getent addgroup delgroup groupdel ischroot systemd-detect-virt udevadm modprobe \
           systemctl deb-systemd-invoke; do
  ln -s stand-in "$stubs/$cmd"
done
chmod +x "$stubs/stand-in"
run_script() { # script action case-dirs env... -> the logged side effects, one a line
  local script=$1 action=$2 dirs=$3 root=$work/case
  shift 3
  rm -rf "$root" && mkdir -p "$root/run"
  for d in $dirs; do mkdir -p "$root/run/$d"; done
  sed "s|/run/|$root/run/|g" "$work/control/$script" >"$root/$script"
  env -i PATH="$stubs" CALLS="$root/calls" "$@" /bin/sh "$root/$script" "$action" ||
    fail "exited with $?"
  touch "$root/calls"
  grep -E '^(addgroup|delgroup|groupdel|udevadm|modprobe) ' "$root/calls" | paste -sd '|' || true
}
# Each case: name; script; its argument; folders under /run; the stand-ins' exit statuses
# (getent 2: no such group; ischroot and systemd-detect-virt 0: a chroot, a container); the
# side effects in their order (the group before the rules are read again, the module before
# the trigger).
add='addgroup --quiet --system i2c'
load='udevadm control --reload-rules|modprobe i2c-dev|udevadm trigger --subsystem-match=i2c-dev --action=add'
while IFS=';' read -r what script action dirs envs want; do
  # shellcheck disable=SC2086 # envs is a list of NAME=value words
  got=$(run_script "$script" "$action" "$dirs" $envs) || fail "$script $action, $what: $got"
  want=${want//ADD/$add}
  want=${want//LOAD/$load}
  [ "$got" = "$want" ] || fail "$script $action, $what: [$got], expected [$want]"
done <<'TABLE'
booted;postinst;configure;udev systemd/system;RC_getent=2 RC_ischroot=1 RC_systemd_detect_virt=1;ADD|LOAD
group there;postinst;configure;udev;RC_getent=0 RC_ischroot=1 RC_systemd_detect_virt=1;LOAD
udev, modprobe failing;postinst;configure;udev;RC_getent=0 RC_ischroot=1 RC_systemd_detect_virt=1 RC_udevadm=1 RC_modprobe=1;LOAD
chroot;postinst;configure;udev;RC_getent=2 RC_ischroot=0 RC_systemd_detect_virt=1;ADD
container;postinst;configure;udev;RC_getent=2 RC_ischroot=1 RC_systemd_detect_virt=0;ADD
no udev;postinst;configure;;RC_getent=2 RC_ischroot=1 RC_systemd_detect_virt=1;ADD
removed;postrm;remove;udev systemd/system;RC_ischroot=1;udevadm control --reload-rules
removed in a chroot;postrm;remove;udev;RC_ischroot=0;
purged;postrm;purge;udev;RC_ischroot=1;
TABLE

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
