#!/usr/bin/env bash
# The whole test suite: installs what is missing, checks the format, builds, runs every
# test with ctest, cross-builds tarnward-cli.exe and the Qt-free suites for Windows and
# runs them under Wine, runs clang-tidy over the sources, runs the unit tests again under
# AddressSanitizer + UndefinedBehaviorSanitizer and the engine's and the workflows' tests
# under ThreadSanitizer, and runs each fuzz target briefly. Ends with one summary line
# over all of it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

rc=0
passed=0
failed=0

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

echo "== format (.clang-format)"
mapfile -t sources < <(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'fuzz/*.cpp')
if clang-format --dry-run -Werror "${sources[@]}" >format.log 2>&1; then
  passed=$((passed + 1))
else
  head -n 40 format.log
  echo "Some files are not formatted: run clang-format -i on them."
  failed=$((failed + 1))
  rc=1
fi

echo "== build and test"
stage_start=$SECONDS
BUILD_DIR=build bash scripts/build.sh
run_ctest build
echo "(build and test stage: $((SECONDS - stage_start)) s)"

echo "== Windows build under Wine"
stage_start=$SECONDS
if WIN_BUILD_DIR=build-windows bash scripts/build-windows.sh >build-windows.log 2>&1; then
  # A private Wine prefix for the run; Wine's own messages are left out.
  wine_prefix=$(mktemp -d)
  WINEPREFIX=$wine_prefix WINEDEBUG=-all run_ctest build-windows
  WINEPREFIX=$wine_prefix /usr/lib/wine/wineserver64 -k 2>/dev/null || true
  rm -rf "$wine_prefix"
else
  tail -n 40 build-windows.log
  failed=$((failed + 1))
  rc=1
fi
echo "(Windows stage: $((SECONDS - stage_start)) s)"

echo "== clang-tidy (.clang-tidy)"
stage_start=$SECONDS
if BUILD_DIR=build bash scripts/tidy.sh; then
  passed=$((passed + 1))
else
  failed=$((failed + 1))
  rc=1
fi
echo "(clang-tidy stage: $((SECONDS - stage_start)) s)"

if [ -z "${TARNWARD_QUICK:-}" ]; then
  echo "== sanitizers (ASan + UBSan)"
  stage_start=$SECONDS
  BUILD_DIR=build-asan BUILD_TYPE=Debug bash scripts/build.sh -DTARNWARD_SANITIZE=ON -DTARNWARD_BUILD_BENCH=OFF
  ASAN_OPTIONS=detect_leaks=0 run_ctest build-asan -LE 'e2e|package'
  echo "(sanitizer stage: $((SECONDS - stage_start)) s)"

  echo "== ThreadSanitizer (the engine's two threads: engine and workflows tests)"
  stage_start=$SECONDS
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWARD_TSAN=ON \
    -DTARNWARD_BUILD_BENCH=OFF >/dev/null
  cmake --build build-tsan -j "$(nproc)" --target engine_test workflows_tests
  TSAN_OPTIONS=halt_on_error=1 run_ctest build-tsan -R 'engine|workflows'
  echo "(ThreadSanitizer stage: $((SECONDS - stage_start)) s)"

  if [ -x fuzz/run.sh ]; then
    echo "== fuzzing (brief; full output in build-fuzz.log)"
    stage_start=$SECONDS
    if FUZZ_SECONDS=${FUZZ_SECONDS:-30} bash fuzz/run.sh >build-fuzz.log 2>&1; then
      grep -E '^== |number_of_executed_units' build-fuzz.log || true
      passed=$((passed + 1))
    else
      tail -n 60 build-fuzz.log
      failed=$((failed + 1))
      rc=1
    fi
    echo "(fuzzing stage: $((SECONDS - stage_start)) s)"
  fi
fi

echo
echo "tests: $passed passed, $failed failed"
exit $rc
