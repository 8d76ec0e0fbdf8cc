#!/usr/bin/env bash
# Fails when any C++ file of the tree differs from what clang-format-14 makes
# of it (the style is .clang-format at the root); lists the files.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format-14 --dry-run --Werror
