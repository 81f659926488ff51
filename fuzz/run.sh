#!/usr/bin/env bash
# Builds the engine's libFuzzer targets (clang++-14, ASan + UBSan) and runs each for
# FUZZ_SECONDS seconds (default 30). Exits non-zero when a target finds a crash; the
# crashing input is left in the build folder. FUZZ_BUILD_DIR (default build-fuzz) keeps
# the binaries and the growing corpora.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
SECONDS_EACH=${FUZZ_SECONDS:-30}
OUT=$(realpath -m "${FUZZ_BUILD_DIR:-build-fuzz}")
CXX=${FUZZ_CXX:-clang++-14}
TARGETS=(huffman_decode decode_file stream_decode protect_file)
ENGINE=(src/engine/Cipher.cpp src/engine/Huffman.cpp src/engine/Text.cpp src/engine/CryptoEngine.cpp
        src/engine/FileStreams.cpp src/engine/Pipeline.cpp src/engine/KeyRingReads.cpp src/engine/Compare.cpp
        src/names/WindowsPath.cpp src/names/Strings.cpp tests/support/FakeFileSystem.cpp)
FLAGS=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -Isrc -Itests)

mkdir -p "$OUT"
for t in "${TARGETS[@]}"; do
  echo "== building ${t}_fuzz"
  "$CXX" "${FLAGS[@]}" "fuzz/${t}_fuzz.cpp" "${ENGINE[@]}" -o "$OUT/${t}_fuzz"
done

status=0
for t in "${TARGETS[@]}"; do
  echo "== fuzzing ${t} for ${SECONDS_EACH} s"
  mkdir -p "$OUT/corpus/$t"
  seeds=$t
  [ "$t" = stream_decode ] && seeds=huffman_decode  # the same streams, cut differently
  # Inputs are small, so any allocation beyond 64 MB is a fault in itself.
  (cd "$OUT" && "./${t}_fuzz" -max_total_time="$SECONDS_EACH" -malloc_limit_mb=64 \
      -rss_limit_mb=2048 -print_final_stats=1 "corpus/$t" "$ROOT/fuzz/seeds/$seeds") || status=1
done
exit $status
