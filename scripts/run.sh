#!/usr/bin/env bash
# Builds Kestrone and starts it on the simulated machine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
echo "== The simulated machine's system store =="
exec build/kestrone/kestrone-reg export
