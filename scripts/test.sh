#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Quarnel and runs all its tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
ctest --preset dev -j"$(nproc)"
