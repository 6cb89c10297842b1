#!/usr/bin/env bash
# Builds everything and runs every test (unit, component, service, end-to-end, desktop).
# Usage: scripts/test.sh [ctest arguments...]   e.g. scripts/test.sh -L records
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
preset=${QUORVEL_PRESET:-debug}
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
# Tests that start servers pick free ports themselves, so they may run in parallel.
ctest --preset "$preset" --output-on-failure -j "$(nproc)" "$@"
