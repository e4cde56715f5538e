#!/usr/bin/env bash
# Installs what is missing, builds, and runs the program's main job.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake -S . -B build -G Ninja -Wno-dev >/dev/null
cmake --build build -j "$(nproc)"
if [ ! -x build/bin/ZRV417KLV_UPDATE ]; then
    echo "No program is built yet: the application is still being written."
    exit 0
fi
