#!/usr/bin/env bash
# Configures and builds into ./build (or $BUILD_DIR). Extra arguments go to cmake.
# PROGRAMS_ONLY=1 builds the two programs alone (no test suites, no benchmarks), which
# needs only the packages of `scripts/setup.sh run`.
# DEBUG_INFO=lines keeps only line tables as debug information (file and line in
# backtraces and sanitizer reports; faster to compile); the default is full.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
# Objects compiled for another build folder or another copy of the same sources come from
# the compiler cache (paths below the sources are hashed relative to them).
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
g=-g
[ "${DEBUG_INFO:-full}" = lines ] && g=-g1
with_tests=ON
[ -n "${PROGRAMS_ONLY:-}" ] && with_tests=OFF
# Set on every run, so that a folder built one way once does not stay that way.
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 $g -DNDEBUG" -DCMAKE_CXX_FLAGS_DEBUG="$g" \
  -DTARNWARD_BUILD_TESTS=$with_tests -DTARNWARD_BUILD_BENCH=$with_tests "$@" >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)"
