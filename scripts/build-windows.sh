#!/usr/bin/env bash
# Cross-builds tarnward.exe and tarnward-cli.exe (one file each, static run-time), the
# installer tarnward.msi and the Windows builds of the Qt-free test suites with MinGW-w64
# into ./build-windows (or $WIN_BUILD_DIR).
# Installs missing packages first. TARNWARD_LINUX_CLI may name the Linux build's
# tarnward-cli, for the tests that exchange protected files between the builds.
# Run the tests under Wine with: (cd build-windows && ctest --output-on-failure)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test
WIN_BUILD_DIR=${WIN_BUILD_DIR:-build-windows}
linux_cli=${TARNWARD_LINUX_CLI:-}
[ -z "$linux_cli" ] && [ -x build/bin/tarnward-cli ] && linux_cli=$PWD/build/bin/tarnward-cli
cmake -S . -B "$WIN_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-Release} \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DTARNWARD_GTEST_SOURCE=/usr/src/googletest -DTARNWARD_LINUX_CLI="$linux_cli" "$@" >/dev/null
cmake --build "$WIN_BUILD_DIR" -j "$(nproc)"
echo "Built $WIN_BUILD_DIR/bin/tarnward.exe, tarnward-cli.exe and tarnward.msi"
