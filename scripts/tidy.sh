#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy (names, function size, cognitive
# complexity, bugprone) over the C++ files under src/ that git tracks and the headers under
# src/ that they include (generated files, such as Qt's moc output, are not checked), or
# over the files given as arguments (with their headers under src/), using
# the compile commands of the Ninja build in $BUILD_DIR (default: build), $TIDY_JOBS at a
# time (default: the number of processors). Without arguments, the files that only the
# Windows program compiles are checked too, with the compile commands of the MinGW build
# in $WIN_BUILD_DIR (default: build-windows) when it is there (scripts/build-windows.sh).
# A file found clean is not checked again while
# neither it, nor a header it includes, nor its compile command, .clang-tidy or clang-tidy
# changes (records in $TIDY_CACHE, default ~/.cache/tarnward-tidy; remove it to check
# everything again). Any finding fails; the findings are printed.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
WIN_BUILD_DIR=${WIN_BUILD_DIR:-build-windows}
cache=${TIDY_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tarnward-tidy}
jobs=${TIDY_JOBS:-$(nproc)}
windows_only=()
if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files 'src/*.cpp')
  if [ -f "$WIN_BUILD_DIR/compile_commands.json" ]; then
    mapfile -t windows_only < <(python3 - "$BUILD_DIR" "$WIN_BUILD_DIR" "${files[@]}" <<'PY'
import json, os, sys
def compiled(build):
    with open(os.path.join(build, "compile_commands.json")) as f:
        return {os.path.realpath(e["file"]) for e in json.load(f)}
linux, windows = compiled(sys.argv[1]), compiled(sys.argv[2])
for f in sys.argv[3:]:
    if os.path.realpath(f) in windows - linux:
        print(f)
PY
    )
  else
    echo "clang-tidy: no Windows build in $WIN_BUILD_DIR; the Windows-only files are not checked"
  fi
fi
status=0
log="$BUILD_DIR/tidy.log"
python3 scripts/tidy.py "$PWD" "$BUILD_DIR" "$jobs" "$cache" "$log" "${files[@]}" || status=1
if [ ${#windows_only[@]} -gt 0 ]; then
  # clang reads the MinGW compile commands as a Windows target; it finds the MinGW C
  # headers itself, but not GCC's C++ library.
  compiler=$(python3 -c 'import json,shlex,sys; print(shlex.split(json.load(open(sys.argv[1]))[0]["command"])[0])' \
    "$WIN_BUILD_DIR/compile_commands.json")
  extra="--target=x86_64-w64-mingw32"
  while read -r dir; do
    extra+=" -isystem$dir"
  done < <("$compiler" -E -x c++ - -v </dev/null 2>&1 |
    sed -n '/search starts here:/,/End of search list/p' | grep '/c++' | sed 's/^ *//')
  echo "clang-tidy: the files only the Windows program compiles"
  TIDY_EXTRA_ARGS=$extra python3 scripts/tidy.py "$PWD" "$WIN_BUILD_DIR" "$jobs" "$cache" \
    "$WIN_BUILD_DIR/tidy.log" "${windows_only[@]}" || status=1
fi
if [ $status -eq 0 ]; then
  echo "clang-tidy: no findings"
else
  echo "clang-tidy found the problems above (full output in $log and $WIN_BUILD_DIR/tidy.log)"
fi
exit $status
