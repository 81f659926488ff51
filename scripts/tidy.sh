#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy (names, function size, cognitive
# complexity, bugprone) over every source file under src/, using the compile commands of
# the build in $BUILD_DIR (default: build). Any finding fails; the findings are printed.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
log="$BUILD_DIR/tidy.log"
if run-clang-tidy -p "$BUILD_DIR" -j "$(nproc)" -quiet -warnings-as-errors='*' \
  "^$PWD/src/" >"$log" 2>&1; then
  echo "clang-tidy: no findings"
else
  grep -E '(warning|error):' "$log" | sed 's/\x1b\[[0-9;]*m//g' | sort -u | head -n 60
  echo "clang-tidy found the problems above (full output in $log)"
  exit 1
fi
