#!/usr/bin/env bash
# The batch driver's figures in docs/performance.md, measured on this machine: the peak
# resident memory at the initial parameters after 0, 300, 600 and 1500 steps
# (GNU time's %M, with the state printed as JSON), and the time of 400 steps
# with two threads and with one. The 1500-step run takes minutes.
#   bench/batch_runs.sh [build folder] [step counts for the memory...]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
if (($# > 0)); then shift; fi
steps=("$@")
((${#steps[@]})) || steps=(0 300 600 1500)
exe=$build/app/batch/quarnel-batch
echo "machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
for n in "${steps[@]}"; do
  /usr/bin/time -f "$n steps: peak resident %M KiB" "$exe" --steps "$n" --format json --state >/dev/null
done
for threads in 2 1; do
  QUARNEL_THREADS=$threads /usr/bin/time -f "400 steps, QUARNEL_THREADS=$threads: %e s" "$exe" --steps 400 >/dev/null
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
