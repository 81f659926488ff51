#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy (names, function size, cognitive
# complexity, bugprone) over every source file under src/, using the compile commands of
# the build in $BUILD_DIR (default: build). Any finding fails; the findings are printed.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
log="$BUILD_DIR/tidy.log"
status=0
run-clang-tidy -p "$BUILD_DIR" -j "$(nproc)" -quiet "^$PWD/src/" >"$log" 2>&1 || status=$?
findings=$(sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -E "^$PWD/src/.*: (warning|error):" | sort -u || true)
if [ "$status" -ne 0 ] || [ -n "$findings" ]; then
  if [ -n "$findings" ]; then
    head -n 60 <<<"$findings"
  else
    tail -n 30 "$log"
  fi
  echo "clang-tidy found the problems above (full output in $log)"
  exit 1
fi
echo "clang-tidy: no findings"
