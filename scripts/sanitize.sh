#!/usr/bin/env bash
# Builds the numerics, the model, the batch driver and the Python module with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs their tests (soak
# run included; the Python module's inputs, exit and fuzz tests with the
# sanitizers' run-time preloaded into Python).
# Any sanitizer report fails the run. The build is the "sanitizers" preset
# of CMakePresets.json (build-asan/).
set -euo pipefail
cd "$(dirname "$0")/.."
werror=OFF
if [ -n "${CI:-}" ]; then werror=ON; fi
cmake --preset sanitizers -DQUARNEL_WERROR=$werror >/dev/null
cmake --build --preset sanitizers -j"$(nproc)"
# The test preset sets ASAN_OPTIONS and UBSAN_OPTIONS: stop at the first report.
ctest --preset sanitizers -j"$(nproc)"
