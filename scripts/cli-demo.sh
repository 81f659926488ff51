#!/usr/bin/env bash
# The demo without a window: protect and unprotect a sample file with tarnward-cli.
set -euo pipefail
cd "$(dirname "$0")/.."
CLI=build/bin/tarnward-cli
$CLI --help
demo=$(mktemp -d)
printf 'Ann Example;ann@example.org\nBob Sample;bob@example.org\n' > "$demo/contacts.wab"
cp "$demo/contacts.wab" "$demo/original"
echo "+ tarnward-cli crypt $demo/contacts.wab"
$CLI crypt "$demo/contacts.wab"
ls -l "$demo"
echo "+ tarnward-cli crypt $demo/contacts.qev"
$CLI crypt "$demo/contacts.qev"
cmp "$demo/contacts.wab" "$demo/original" && echo "Round trip OK: contacts.wab is back, byte for byte."
