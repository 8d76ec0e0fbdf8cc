#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while on its
# seed corpus (default 60 s; FUZZ_SECONDS overrides). Fails on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
cmake --preset fuzz >/dev/null  # clang-14, into build-fuzz/
cmake --build --preset fuzz -j"$(nproc)"
root=$(pwd)
# The batch targets write the files their inputs name (--save, exports) into
# the working directory: run them in a scratch one, not in the source tree.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
for target in build-fuzz/fuzz/fuzz_*; do
  name=$(basename "$target")
  corpus_seed=fuzz/corpus/${name#fuzz_}
  work=build-fuzz/corpus-${name#fuzz_}
  mkdir -p "$work" build-fuzz/artifacts
  echo "== $name for ${seconds}s"
  if ! (cd "$scratch" && "$root/$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 \
      -max_len=4096 -artifact_prefix="$root"/build-fuzz/artifacts/"$name"- -print_final_stats=1 \
      "$root/$work" "$root/$corpus_seed" > "$root"/build-fuzz/"$name".log 2>&1); then
    echo "FINDING in $name:"; tail -n 40 build-fuzz/"$name".log; status=1
  else
    grep -E 'stat::number_of_executed_units|Done' build-fuzz/"$name".log | tail -n 2
  fi
done
exit $status
