#!/usr/bin/env bash
# Makes the Debian package: builds the two programs alone (no test suites, no benchmarks)
# into ./build-package (or $PACKAGE_BUILD_DIR), has cpack make the .deb there (or in
# $PACKAGE_OUT_DIR) and prints its path. Installs missing packages first, unless
# TARNWARD_SKIP_SETUP is set. Extra arguments go to cmake.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -n "${TARNWARD_SKIP_SETUP:-}" ] || bash scripts/setup.sh package
# As in build.sh: objects compiled for another build folder come from the compiler cache.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
BUILD_DIR=${PACKAGE_BUILD_DIR:-build-package}
OUT_DIR=$(realpath -m "${PACKAGE_OUT_DIR:-$BUILD_DIR}")
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
  -DTARNWARD_BUILD_TESTS=OFF -DTARNWARD_BUILD_BENCH=OFF "$@" >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" >"$BUILD_DIR/package-build.log" 2>&1 || {
  tail -n 40 "$BUILD_DIR/package-build.log" >&2
  exit 1
}
rm -f "$OUT_DIR"/tarnward_*.deb
(cd "$BUILD_DIR" && cpack -G DEB -B "$OUT_DIR" >cpack.log 2>&1) || {
  tail -n 20 "$BUILD_DIR/cpack.log" >&2
  exit 1
}
deb=$(ls "$OUT_DIR"/tarnward_*.deb)
echo "$deb"
