#!/usr/bin/env bash
# Builds Kestrone and starts it on the simulated machine: the window when there is a display,
# else the headless monitor.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec build/kestrone/kestrone "$@"
fi
echo "No display here: running the headless monitor instead (Ctrl-C to stop)."
exec build/kestrone/kestrone-monitor "$@"
