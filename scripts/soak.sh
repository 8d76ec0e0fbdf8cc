#!/usr/bin/env bash
# Nightly soak run: the batch driver for 1500 time steps at the initial
# parameters, built with AddressSanitizer and LeakSanitizer (any invalid
# access or leak fails it), then checked: every free frame closed and finite.
# Takes tens of minutes on two cores; CI runs the 300-step version
# (tests/soak) in the sanitizer build instead. STEPS overrides the count.
set -euo pipefail
cd "$(dirname "$0")/.."
steps=${STEPS:-1500}
bash scripts/setup.sh
cmake --preset sanitizers >/dev/null  # into build-asan/
cmake --build --preset sanitizers -j"$(nproc)" --target quarnel-batch
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:halt_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
start=$(date +%s)
cmake -DBATCH="$PWD/build-asan/app/batch/quarnel-batch" -DSTEPS="$steps" -P tests/soak/SoakCheck.cmake
echo "soak: $steps steps in $(( $(date +%s) - start )) s"
