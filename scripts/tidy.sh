#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy (names, function size, cognitive
# complexity, bugprone) over the C++ files under src/ that git tracks and the headers under
# src/ that they include (generated files, such as Qt's moc output, are not checked), or
# over the files given as arguments (with their headers under src/), using
# the compile commands of the Ninja build in $BUILD_DIR (default: build), $TIDY_JOBS at a
# time (default: the number of processors). A file found clean is not checked again while
# neither it, nor a header it includes, nor its compile command, .clang-tidy or clang-tidy
# changes (records in $TIDY_CACHE, default ~/.cache/tarnward-tidy; remove it to check
# everything again). Any finding fails; the findings are printed.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
cache=${TIDY_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tarnward-tidy}
if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files 'src/*.cpp')
fi
log="$BUILD_DIR/tidy.log"
if python3 scripts/tidy.py "$PWD" "$BUILD_DIR" "${TIDY_JOBS:-$(nproc)}" "$cache" "$log" "${files[@]}"; then
  echo "clang-tidy: no findings"
else
  echo "clang-tidy found the problems above (full output in $log)"
  exit 1
fi
