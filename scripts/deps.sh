#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing.
# With --bench, also the peers that bench/peers.sh compares Kestrone with (the package of
# node-exporter starts its own service where the system runs services).
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ pkg-config scdoc
  qt6-base-dev qt6-svg-dev
  libsqlite3-dev libcurl4-openssl-dev libpci-dev libxrandr-dev libcanberra-dev libsystemd-dev dbus-daemon
  libgtest-dev libgmock-dev libbenchmark-dev
  lintian desktop-file-utils appstream dpkg-dev fakeroot file systemd groff-base
  libmicrohttpd-dev prometheus
  xserver-xorg-core xserver-xorg-video-dummy xvfb trayer xdotool x11-utils openbox
  at-spi2-core python3-pyatspi gir1.2-atspi-2.0
  fonts-liberation
  pulseaudio pulseaudio-utils sox libcanberra-pulse sound-theme-freedesktop
)
if [ "${1:-}" = "--bench" ]; then
  PACKAGES+=(psensor gkrellm prometheus-node-exporter curl)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null; then SUDO=sudo; else
    echo "Missing packages: ${missing[*]} (run as root or install sudo)" >&2
    exit 1
  fi
fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
