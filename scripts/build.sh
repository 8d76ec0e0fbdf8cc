#!/usr/bin/env bash
# Configures and builds Quarnel into build/ (the "dev" preset of
# CMakePresets.json; warnings are errors when CI is set). Extra arguments go
# to the configure step, e.g. -DQUARNEL_GUI=OFF.
set -euo pipefail
cd "$(dirname "$0")/.."
werror=OFF
if [ -n "${CI:-}" ]; then werror=ON; fi
cmake --preset dev -DQUARNEL_WERROR=$werror "$@"
cmake --build --preset dev -j"$(nproc)"
