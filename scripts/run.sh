#!/usr/bin/env bash
# Builds Kestrone and starts it on the simulated machine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
echo "Kestrone on the simulated machine (Ctrl-C to stop):"
exec build/kestrone/kestrone-monitor "$@"
