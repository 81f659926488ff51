#!/usr/bin/env bash
# The whole test suite: installs what is missing, checks the format, builds, runs every
# test with ctest, cross-builds tarnward-cli.exe and the Qt-free suites for Windows and
# runs them under Wine, runs clang-tidy over the sources, runs the unit tests again under
# AddressSanitizer + UndefinedBehaviorSanitizer and the engine's and the workflows' tests
# under ThreadSanitizer, and runs each fuzz target briefly (beside the ThreadSanitizer
# tests, which keep one processor busy). Prints each stage's wall and processor time, and
# ends with one summary line over all of it.
#
# Its builds carry line tables only as debug information (file and line in backtraces and
# sanitizer reports, which is all a test run reads): about a fifth less compiling.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test
# A fresh copy of the sources, and every build folder of it, takes what was compiled
# alike before from the compiler cache (as build.sh does).
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
export DEBUG_INFO=${DEBUG_INFO:-lines}

rc=0
passed=0
failed=0
stage_summary=()

# Runs ctest in folder $1 (further arguments go to ctest) and adds its counts.
run_ctest() {
  local dir=$1
  shift
  (cd "$dir" && ctest --output-on-failure -j 2 "$@") 2>&1 | tee "$dir/ctest.log" || rc=1
  local line total bad
  line=$(grep -E '[0-9]+ tests failed out of [0-9]+' "$dir/ctest.log" | tail -n 1 || true)
  if [ -z "$line" ]; then
    failed=$((failed + 1))
    rc=1
    return
  fi
  total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
  bad=$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"$line")
  passed=$((passed + total - bad))
  failed=$((failed + bad))
}

# Processor seconds of this script's finished children (the builds, the tests), read in
# this shell itself: a subshell does not see them.
times_file=$(mktemp)
cpu_seconds() {
  awk 'NR == 2 { for (i = 1; i <= 2; i++) { split($i, t, /[ms]/); s += t[1] * 60 + t[2] } }
       END { printf "%d", s }' "$times_file"
}
stage_begin() { # name
  stage_name=$1
  stage_start=$SECONDS
  times >"$times_file"
  stage_cpu=$(cpu_seconds)
}
stage_end() {
  times >"$times_file"
  local wall=$((SECONDS - stage_start)) cpu=$(($(cpu_seconds) - stage_cpu))
  echo "($stage_name stage: $wall s, processor time $cpu s)"
  stage_summary+=("$stage_name $wall s")
}

echo "== format (.clang-format)"
stage_begin format
mapfile -t sources < <(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'fuzz/*.cpp')
if clang-format --dry-run -Werror "${sources[@]}" >format.log 2>&1; then
  passed=$((passed + 1))
else
  head -n 40 format.log
  echo "Some files are not formatted: run clang-format -i on them."
  failed=$((failed + 1))
  rc=1
fi
stage_end

echo "== build and test"
stage_begin "build and test"
BUILD_DIR=build bash scripts/build.sh
run_ctest build
stage_end

echo "== Windows build under Wine"
stage_begin Windows
if WIN_BUILD_DIR=build-windows bash scripts/build-windows.sh >build-windows.log 2>&1; then
  # A private Wine prefix for the run; Wine's own messages are left out.
  wine_prefix=$(mktemp -d)
  # One server that stays up for the whole run, and the prefix made before the suites
  # start side by side: a server that leaves while the next program connects, or two
  # programs making the prefix at once, fail a suite that has nothing wrong with it.
  WINEPREFIX=$wine_prefix /usr/lib/wine/wineserver64 -p
  WINEPREFIX=$wine_prefix WINEDEBUG=-all /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1 || true
  WINEPREFIX=$wine_prefix WINEDEBUG=-all run_ctest build-windows
  WINEPREFIX=$wine_prefix /usr/lib/wine/wineserver64 -k 2>/dev/null || true
  rm -rf "$wine_prefix"
else
  tail -n 40 build-windows.log
  failed=$((failed + 1))
  rc=1
fi
stage_end

echo "== clang-tidy (.clang-tidy)"
stage_begin clang-tidy
if BUILD_DIR=build bash scripts/tidy.sh; then
  passed=$((passed + 1))
else
  failed=$((failed + 1))
  rc=1
fi
stage_end

if [ -z "${TARNWARD_QUICK:-}" ]; then
  echo "== sanitizers (ASan + UBSan)"
  stage_begin sanitizer
  BUILD_DIR=build-asan BUILD_TYPE=Debug bash scripts/build.sh -DTARNWARD_SANITIZE=ON -DTARNWARD_BUILD_BENCH=OFF
  ASAN_OPTIONS=detect_leaks=0 run_ctest build-asan -LE 'e2e|package'
  stage_end

  echo "== ThreadSanitizer (the engine's two threads: engine and workflows tests), and fuzzing"
  stage_begin "ThreadSanitizer and fuzzing"
  g=-g
  [ "$DEBUG_INFO" = lines ] && g=-g1
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWARD_TSAN=ON \
    -DTARNWARD_BUILD_BENCH=OFF -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 $g -DNDEBUG" >/dev/null
  cmake --build build-tsan -j "$(nproc)" --target engine_test workflows_tests
  # The fuzz targets run on the processor that the engine's long suite leaves free, in a
  # process group of their own, so that an early end of this script ends them too.
  fuzz_pid=
  if [ -x fuzz/run.sh ]; then
    FUZZ_SECONDS=${FUZZ_SECONDS:-30} setsid bash -c \
      'start=$SECONDS; bash fuzz/run.sh; status=$?; echo "(fuzzing took $((SECONDS - start)) s)"; exit $status' \
      >build-fuzz.log 2>&1 &
    fuzz_pid=$!
    trap 'kill -- -$fuzz_pid 2>/dev/null || true' EXIT
  fi
  TSAN_OPTIONS=halt_on_error=1 run_ctest build-tsan -R 'engine|workflows'
  if [ -n "$fuzz_pid" ]; then
    echo "== fuzzing (brief, beside the ThreadSanitizer tests; full output in build-fuzz.log)"
    fuzz_status=0
    wait "$fuzz_pid" || fuzz_status=$?
    trap - EXIT
    if [ "$fuzz_status" -eq 0 ]; then
      grep -E '^== |number_of_executed_units|^\(fuzzing took' build-fuzz.log || true
      passed=$((passed + 1))
    else
      tail -n 60 build-fuzz.log
      failed=$((failed + 1))
      rc=1
    fi
  fi
  stage_end
fi

rm -f "$times_file"
echo
echo "stage times: $(printf '%s, ' "${stage_summary[@]}" | sed 's/, $//'); total $SECONDS s"
echo "tests: $passed passed, $failed failed"
exit $rc
