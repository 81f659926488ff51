#!/usr/bin/env bash
# Whole-process timing of `tarnward-cli crypt` against gpg's symmetric mode on a 64 MiB file
# (half random bytes, half address-book-like text), and, when given, against a second
# tarnward-cli (a build of an earlier commit). The commands run in turn, round after round
# (this build, the other build, gpg), so that a drift of a shared machine's speed touches
# each alike. Prints each command's median wall time and peak memory (/usr/bin/time) and
# the medians of the ratios taken round by round.
#
# Usage: bench/crypt_vs_gpg.sh [ROUNDS] [OTHER_TARNWARD_CLI]
#   (default 7 rounds; this build's cli is build/bin/tarnward-cli or $TARNWARD_CLI)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-7}
other=${2:-}
cli=${TARNWARD_CLI:-$PWD/build/bin/tarnward-cli}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/out" "$work/gnupg"
chmod 700 "$work/gnupg"
export GNUPGHOME=$work/gnupg

half=$((32 << 20))
head -c "$half" /dev/urandom >"$work/book.wab"
awk -v n="$half" 'BEGIN {
  srand(2024)
  split("Name: |Ann Example|Bob Sample|E-mail: |someone@example.org|Phone: +44 20 7946 0|\r\n|Street: 12 High Road|City: Leeds|Notes: |birthday ", f, "|")
  while (done < n) { w = f[int(rand() * 11) + 1]; printf "%s", w; done += length(w) }
}' >>"$work/book.wab"
truncate -s $((2 * half)) "$work/book.wab"

gpg_args=(--batch --yes --quiet --pinentry-mode loopback --passphrase bench)
# name and command of each entry; protect first so that unprotect has its input.
names=(protect unprotect)
# Each command writes a name that is gone before it starts: a file already there would
# be compared with the new one first (crypt keeps a different file), which is not the
# cost measured here.
declare -A cmd out
cmd[protect]="$cli crypt $work/book.wab $work/out/book.wab"
out[protect]=$work/out/book.qev
cmd[unprotect]="$cli crypt $work/out/book.qev $work/out/plain.qev"
out[unprotect]=$work/out/plain.wab
if [ -n "$other" ]; then
  names+=(protect-other unprotect-other)
  cmd[protect-other]="$other crypt $work/book.wab $work/out/other.wab"
  out[protect-other]=$work/out/other.qev
  cmd[unprotect-other]="$other crypt $work/out/other.qev $work/out/otherplain.qev"
  out[unprotect-other]=$work/out/otherplain.wab
fi
names+=(gpg-c gpg-d)
cmd[gpg-c]="gpg ${gpg_args[*]} -c -o $work/out/book.gpg $work/book.wab"
out[gpg-c]=$work/out/book.gpg
cmd[gpg-d]="gpg ${gpg_args[*]} -d -o $work/out/book.dec $work/out/book.gpg"
out[gpg-d]=$work/out/book.dec

# One warm-up round, not counted, then the rounds.
for ((r = 0; r <= rounds; r++)); do
  for name in "${names[@]}"; do
    rm -f "${out[$name]}"
    /usr/bin/time -f "%e %M" -o "$work/t" ${cmd[$name]} >/dev/null 2>&1
    [ "$r" -gt 0 ] && echo "$name $(cat "$work/t")" >>"$work/times"
  done
done
cmp -s "$work/book.wab" "$work/out/plain.wab" || { echo "unprotect did not give the book back"; exit 1; }

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
column_of() { awk -v n="$1" -v c="$2" '$1 == n { print $c }' "$work/times"; }
printf '%-16s %10s %12s\n' command "wall (s)" "peak (MiB)"
for name in "${names[@]}"; do
  printf '%-16s %10s %12.1f\n' "$name" "$(column_of "$name" 2 | median)" \
    "$(column_of "$name" 3 | median | awk '{ print $1 / 1024 }')"
done
ratio() {
  paste <(column_of "$1" 2) <(column_of "$2" 2) | awk '{ print $1 / $2 }' | median
}
echo "median of the round-by-round ratios:"
echo "  protect / gpg -c:     $(ratio protect gpg-c)"
echo "  unprotect / gpg -d:   $(ratio unprotect gpg-d)"
if [ -n "$other" ]; then
  echo "  protect / other:      $(ratio protect protect-other)"
  echo "  unprotect / other:    $(ratio unprotect unprotect-other)"
fi
