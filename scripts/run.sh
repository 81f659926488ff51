#!/usr/bin/env bash
# Builds the two programs (installing the few packages they need first) and starts the
# demo. The test suite's packages and builds are scripts/test.sh's.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh run
PROGRAMS_ONLY=1 BUILD_DIR=build bash scripts/build.sh >/dev/null
if [ -x build/bin/tarnward ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  exec build/bin/tarnward --demo "$@"
fi
echo "No display found (DISPLAY is not set): showing the same demo with tarnward-cli" \
  "instead (status, encrypt, status, decrypt on a sandbox)." >&2
exec bash scripts/cli-demo.sh
