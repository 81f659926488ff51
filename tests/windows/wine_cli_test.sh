#!/usr/bin/env bash
# tarnward-cli.exe as a process under Wine: a protect and unprotect round trip over a
# sandbox drive C:, the shared vectors, exit statuses, backup and restore, and protected
# files exchanged with the Linux build (when its path is given).
# Usage: wine_cli_test.sh WINE_LOADER TARNWARD_CLI_EXE VECTORS_DIR [LINUX_TARNWARD_CLI]
set -u
WINE=$1
EXE=$(realpath "$2")
VECTORS=$(realpath "$3")
LINUX_CLI=${4:+$(realpath "$4")}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export WINEDEBUG=-all
# Wine stores names on the host in the locale's encoding: UTF-8 keeps every letter.
export LC_ALL=C.UTF-8
# A private Wine prefix per run unless one is given (the first start makes it: ~15 s).
export WINEPREFIX=${WINEPREFIX:-$work/wineprefix}
export XDG_CONFIG_HOME=$work/config
mkdir -p "$work/config"

fail() {
  echo "FAIL: $*"
  exit 1
}
# The Windows form of a host path (Wine's drive Z: is "/").
win() { printf 'Z:%s' "${1//\//\\}"; }
cli() { "$WINE" "$EXE" "$@"; }
expect_status() { # expected-status command...
  local want=$1
  shift
  "$@" >"$work/out" 2>"$work/err"
  local got=$?
  [ "$got" -eq "$want" ] || {
    cat "$work/out" "$work/err"
    fail "$* gave $got, wanted $want"
  }
}

# A sandbox drive C: with the address-book folder of user ann and three books.
root=$work/drive_c
books="$root/Documents and Settings/ann/Application Data/Microsoft/Address Book"
mkdir -p "$books" "$work/originals"
cp "$VECTORS/contacts.wab" "$books/ann.wab"
cp "$VECTORS/bytes.wab" "$books/Work.WAB"
head -c 300000 /dev/urandom >"$books/big.wab"
cp "$books"/* "$work/originals/"
run=(--root "$(win "$root")" --user ann)

expect_status 0 cli status "${run[@]}"
grep -q "State: *UNSAFE" "$work/out" || fail "status before: $(cat "$work/out")"
expect_status 0 cli encrypt "${run[@]}"
[ -z "$(ls "$books" | grep -i '\.wab$')" ] || fail "encrypt left plain books: $(ls "$books")"
[ "$(ls "$books" | grep -ci '\.qev$')" -eq 3 ] || fail "encrypt wrote: $(ls -a "$books")"
ls -a "$books" | grep -q '\.tw-' && fail "a temporary file was left: $(ls -a "$books")"
expect_status 0 cli status "${run[@]}"
grep -q "State: *SAFE" "$work/out" || fail "status after encrypt: $(cat "$work/out")"
# A plain book that reappeared beside its protected file is replaced, and kept aside.
echo "an older plain book" >"$books/big.wab"
expect_status 0 cli decrypt "${run[@]}"
kept=$(tr -d '\r' <"$work/out" | sed -n 's/.*it replaced is in the trash: C:\\\(.*\)/\1/p')
[ -n "$kept" ] || fail "decrypt did not say where the replaced book went: $(cat "$work/out")"
kept=$WINEPREFIX/drive_c/$(printf '%s' "$kept" | tr '\\' /)
[ "$(cat "$kept")" = "an older plain book" ] || fail "the replaced book was not kept: $kept"
# The stored extension comes back as it was written (Work.WAB returns as Work.wab).
for f in "$work/originals"/*; do
  back=$(ls "$books" | grep -ix "$(basename "$f")")
  cmp -s "$f" "$books/$back" || fail "round trip changed $(basename "$f")"
done
[ -z "$(ls "$books" | grep -i '\.qev$')" ] || fail "decrypt left protected files"
echo "round trip: every book back byte for byte"

# A user and books named beyond ASCII keep their letters (UTF-8 through the "A" calls).
zoe="$root/Documents and Settings/Zoë/Application Data/Microsoft/Address Book"
mkdir -p "$zoe"
cp "$VECTORS/contacts.wab" "$zoe/Zoë.wab"
expect_status 0 cli encrypt --root "$(win "$root")" --user Zoë
[ -f "$zoe/Zoë.qev" ] && [ ! -e "$zoe/Zoë.wab" ] || fail "Zoë's book: $(ls "$zoe")"
expect_status 0 cli decrypt --root "$(win "$root")" --user Zoë
cmp -s "$zoe/Zoë.wab" "$VECTORS/contacts.wab" || fail "Zoë's book changed"
echo "names beyond ASCII: kept"

# The shared vectors: each protected file opens, and unprotects to its plain twin.
mkdir "$work/v"
for q in "$VECTORS"/*.qev; do
  name=$(basename "$q" .qev)
  expect_status 0 cli check "$(win "$q")"
  cp "$q" "$work/v/"
  expect_status 0 cli crypt "$(win "$work/v/$name.qev")"
  plain=$(ls "$work/v" | grep -v '\.qev$' | grep -i "^$name\(\.\|$\)" | head -n 1)
  [ -n "$plain" ] || fail "$name.qev gave no plain file: $(ls "$work/v")"
  if [ -f "$VECTORS/$plain" ]; then
    cmp -s "$VECTORS/$plain" "$work/v/$plain" || fail "$name.qev decoded differently"
  fi
done
echo "vectors: all decode"

# Exit statuses, and nothing changed by a refused file.
cd "$work/v" || fail "no vectors folder"
expect_status 2 cli crypt
expect_status 4 cli crypt "$(win "$work/v/missing.wab")"
: >empty.wab
expect_status 6 cli crypt "$(win "$work/v/empty.wab")"
echo "not protected" >fake.qev
expect_status 20 cli crypt "$(win "$work/v/fake.qev")"
[ "$(cat fake.qev)" = "not protected" ] || fail "a refused file was changed"
# The settings file is where the program says (%APPDATA% of the prefix's user).
conf=$(cli crypt --help | tr -d '\r' | sed -n 's/.* in \(C:.*tarnward\.conf\);.*/\1/p')
[ -n "$conf" ] || fail "crypt --help names no settings file"
conf=$WINEPREFIX/drive_c/$(printf '%s' "${conf#C:\\}" | tr '\\' /)
mkdir -p "$(dirname "$conf")"
printf '[General]\r\nkey2=some other phrase\r\n' >"$conf"
cp "$VECTORS/contacts.qev" other.qev
expect_status 23 cli crypt "$(win "$work/v/other.qev")"
[ -f other.qev ] && [ ! -e other.wab ] || fail "a failed unprotect touched the files"
grep -q "some other phrase" "$work/out" "$work/err" && fail "a pass phrase was printed"
rm "$conf"

# Damaged protected files: an engine error, promptly, and nothing written or removed.
mkdir "$work/bad"
head -c 6 "$VECTORS/contacts.qev" >"$work/bad/signature.qev"
head -c 2000 "$VECTORS/contacts.qev" >"$work/bad/cut.qev"
cp "$VECTORS/contacts.qev" "$work/bad/flipped.qev"
printf '\xff\x00\x55' | dd of="$work/bad/flipped.qev" bs=1 seek=3000 conv=notrunc 2>/dev/null
for f in signature cut flipped; do
  cp "$work/bad/$f.qev" "$work/bad/$f.orig"
  "$WINE" "$EXE" crypt "$(win "$work/bad/$f.qev")" >"$work/out" 2>"$work/err"
  got=$?
  case $got in
    5 | 20 | 22 | 23) ;;
    *) fail "damaged $f.qev gave $got: $(cat "$work/err")" ;;
  esac
  cmp -s "$work/bad/$f.qev" "$work/bad/$f.orig" || fail "damaged $f.qev was changed"
done
[ "$(ls "$work/bad" | wc -l)" -eq 6 ] || fail "damaged files left: $(ls "$work/bad")"
ls -a "$work/bad" | grep -q '\.tw-' && fail "a temporary file was left: $(ls -a "$work/bad")"
echo "damaged protected files: refused, nothing written"

# One file: a source replaced by its protected file, then back.
cp "$VECTORS/contacts.wab" Single.wab
expect_status 0 cli crypt "$(win "$work/v/Single.wab")"
[ -f Single.qev ] && [ ! -e Single.wab ] || fail "crypt did not replace Single.wab: $(ls)"
expect_status 0 cli crypt "$(win "$work/v/Single.qev")"
cmp -s Single.wab "$VECTORS/contacts.wab" || fail "single round trip changed the book"
echo "exit statuses: as documented"

# Backup, then restore of the user's own book from it.
mkdir "$work/backup"
expect_status 0 cli backup "$(win "$work/backup")" "${run[@]}"
copy=$(ls "$work/backup" | grep -i '^ann-.*\.wab$' | head -n 1)
[ -n "$copy" ] || fail "backup wrote: $(ls "$work/backup")"
cmp -s "$work/backup/$copy" "$work/originals/ann.wab" || fail "the backup differs"
echo "changed" >"$books/ann.wab"
expect_status 0 cli restore "$(win "$work/backup/$copy")" "${run[@]}"
cmp -s "$books/ann.wab" "$work/originals/ann.wab" || fail "restore did not bring the book back"
echo "backup and restore: as on Linux"

# Protected files written by one build open with the other.
if [ -n "$LINUX_CLI" ]; then
  mkdir "$work/x"
  cp "$VECTORS/contacts.wab" "$work/x/fromlinux.wab"
  cp "$VECTORS/bytes.wab" "$work/x/fromwindows.wab"
  "$LINUX_CLI" crypt "$work/x/fromlinux.wab" >/dev/null || fail "the Linux build did not protect"
  expect_status 0 cli crypt "$(win "$work/x/fromlinux.qev")"
  cmp -s "$work/x/fromlinux.wab" "$VECTORS/contacts.wab" || fail "Linux to Windows changed it"
  expect_status 0 cli crypt "$(win "$work/x/fromwindows.wab")"
  "$LINUX_CLI" crypt "$work/x/fromwindows.qev" >/dev/null || fail "the Linux build did not open it"
  cmp -s "$work/x/fromwindows.wab" "$VECTORS/bytes.wab" || fail "Windows to Linux changed it"
  echo "Linux and Windows builds: each opens the other's protected files"
fi
echo "tarnward-cli.exe under Wine: all passed"
