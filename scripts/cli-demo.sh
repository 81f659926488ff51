#!/usr/bin/env bash
# The demo without a window: a sandbox drive C: with sample address books, then
# status, encrypt, status, decrypt with tarnward-cli, and a byte-for-byte check.
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=${BIN:-build/bin}
CLI=$BIN/tarnward-cli
if [ ! -x "$CLI" ] || [ ! -x "$BIN/tarnward" ]; then
  echo "Building first (bash scripts/build.sh) ..." >&2
  PROGRAMS_ONLY=1 BUILD_DIR=build bash scripts/build.sh >/dev/null
fi

root=$("$BIN/tarnward" --demo-sandbox)
originals=$(mktemp -d)
trap 'rm -rf "$originals" "$(dirname "$root")"' EXIT
books=$("$CLI" status --root "$root" | sed -n 's/^  on this machine: *//p')
cp -p "$books"/*.wab "$originals"/
echo "Demo sandbox: drive C: is $root"
echo

for step in status encrypt status decrypt; do
  echo "+ tarnward-cli $step --root $root"
  "$CLI" "$step" --root "$root"
  echo
done

for f in "$originals"/*.wab; do
  cmp "$f" "$books/$(basename "$f")"
done
echo "Round trip OK: every address book is back, byte for byte."
