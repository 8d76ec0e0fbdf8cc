#!/usr/bin/env bash
# Builds the numerics, the model and the batch driver with AddressSanitizer
# and UndefinedBehaviorSanitizer and runs their tests (soak run included).
# Any sanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
werror=OFF
if [ -n "${CI:-}" ]; then werror=ON; fi
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARNEL_SANITIZE=ON \
  -DQUARNEL_GUI=OFF -DQUARNEL_BENCH=OFF -DQUARNEL_WERROR=$werror >/dev/null
cmake --build build-asan -j"$(nproc)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:halt_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd build-asan
ctest --output-on-failure -j"$(nproc)"
