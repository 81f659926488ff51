#!/usr/bin/env bash
# The whole test suite: installs what is missing, builds, runs every test with ctest,
# runs the unit tests again under AddressSanitizer + UndefinedBehaviorSanitizer, and
# runs each fuzz target briefly.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

echo "== build and test"
BUILD_DIR=build bash scripts/build.sh
(cd build && ctest --output-on-failure -j 2)

if [ -z "${TARNWARD_QUICK:-}" ]; then
  echo "== sanitizers (ASan + UBSan)"
  BUILD_DIR=build-asan BUILD_TYPE=Debug bash scripts/build.sh -DTARNWARD_SANITIZE=ON -DTARNWARD_BUILD_BENCH=OFF
  (cd build-asan && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j 2 -LE e2e)

  if [ -x fuzz/run.sh ]; then
    echo "== fuzzing (brief)"
    FUZZ_SECONDS=${FUZZ_SECONDS:-30} bash fuzz/run.sh
  fi
fi
