#!/usr/bin/env bash
# tarnward-cli.exe as a process under Wine: a protect and unprotect round trip over a
# sandbox drive C:, the shared vectors, exit statuses, the settings file, backup and
# restore, books that must make way (set aside, and got back), names that differ only in
# letter case, books that cannot be removed, a book another program holds, paths longer
# than 260 characters, and protected files exchanged with the Linux build (when its path
# is given). Every case ends with each book's bytes in its folder or set aside, and no
# plain copy of a book anywhere else in the sandbox.
# Usage: wine_cli_test.sh WINE_LOADER TARNWARD_CLI_EXE HELPER_EXE VECTORS_DIR
#        [LINUX_TARNWARD_CLI]
set -u
WINE=$1
EXE=$(realpath "$2")
HELPER=$(realpath "$3")
VECTORS=$(realpath "$4")
LINUX_CLI=${5:+$(realpath "$5")}
work=$(mktemp -d)
finish() {
  touch "$work/release"
  if [ -n "${runner:-}" ]; then
    trap '' PIPE
    printf '\n' >&7
    exec 7>&- 8<&-
    wait "$runner"
  fi
  rm -rf "$work"
}
trap finish EXIT
export WINEDEBUG=-all
# Wine stores names on the host in the locale's encoding: UTF-8 keeps every letter.
export LC_ALL=C.UTF-8
# A private Wine prefix per run unless one is given (the first start makes it: ~15 s).
export WINEPREFIX=${WINEPREFIX:-$work/wineprefix}
export XDG_CONFIG_HOME=$work/config
mkdir -p "$work/config"
# The user's application data folder (settings, set-aside copies) is a sandbox folder,
# never the prefix user's own. Wine gives a program started from here the prefix's
# APPDATA whatever this shell says, so the helper starts it with this one: one helper
# for the whole script, which runs tarnward-cli.exe as asked.
appdata=$work/appdata
setaside="$appdata/tarnward/Set aside"
mkdir -p "$appdata" "$work/expected"

fail() {
  echo "FAIL: $*"
  exit 1
}
# The Windows form of a host path (Wine's drive Z: is "/").
win() { printf 'Z:%s' "${1//\//\\}"; }
# tarnward-cli.exe ARGS, run by the helper (through the pipes 7 and 8).
cli() {
  local IFS=$'\t' status
  printf '%s\t%s\t%s\n' "$(win "$work/cli.out")" "$(win "$work/cli.err")" "$*" >&7
  read -r status <&8 || fail "the helper that runs tarnward-cli.exe has ended"
  cat "$work/cli.out"
  cat "$work/cli.err" >&2
  return "${status%$'\r'}"
}
mkfifo "$work/runner.in" "$work/runner.out"
"$WINE" "$HELPER" serve "APPDATA=$(win "$appdata")" -- "$(win "$EXE")" \
  <"$work/runner.in" >"$work/runner.out" &
runner=$!
exec 7>"$work/runner.in" 8<"$work/runner.out"
# tarnward-cli.exe ARGS with the file IN ("" for none) through a pipe as its standard input
# and its standard output through a pipe into $work/piped; standard error in $work/err.
cli_piped() { # IN ARGS...
  local IFS=$'\t' status in=$1
  shift
  [ -n "$in" ] && set -- "<$(win "$in")" "$@"
  printf '%s\t%s\t%s\n' "|$(win "$work/piped")" "$(win "$work/cli.err")" "$*" >&7
  read -r status <&8 || fail "the helper that runs tarnward-cli.exe has ended"
  cat "$work/cli.err" >"$work/err"
  return "${status%$'\r'}"
}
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
# The copy the last command said it set aside (its Windows path), "" when none.
set_aside_copy() { tr -d '\r' <"$work/out" | sed -n 's/.*set aside, protected, as //p' | head -n 1; }
# Whether the protected file COPY (Windows path) gives back the bytes of FILE, as a user
# gets a set-aside copy back; the plain file made for the check goes again at once.
gives_back() { # COPY FILE
  local f ok=1
  rm -rf "$work/back" && mkdir "$work/back"
  if cli crypt "$1" "$(win "$work/back/book.wab")" >"$work/back.out" 2>&1; then
    for f in "$work/back"/*; do cmp -s "$f" "$2" && ok=0; done
  fi
  rm -rf "$work/back"
  return $ok
}
# Marks the start of a case: the set-aside copies made from here on are the case's.
new_case() { touch "$work/case"; }
# Fails unless each of the BOOKS (the test's own copies of them) is in FOLDER, plain or
# protected, or in a set-aside copy made during the case, and no plain copy of one is
# anywhere else in the sandbox, nor in the prefix's user folders: no file with its bytes,
# none holding a text book's line, no temporary file.
every_book_safe() { # FOLDER BOOK...
  local folder=$1 book f n=0
  shift
  local -a elsewhere=()
  while IFS= read -r -d '' f; do
    case "$f" in *.tarnward-partial-*) fail "a temporary file was left: $f" ;; esac
    case "$f" in "$folder"/* | "$work/originals"/* | "$work/expected"/*) ;;
      *) elsewhere+=("$f") ;;
    esac
  done < <(
    find "$work" -path "$work/wineprefix" -prune -o -type f -print0
    # Not the temporary folders of the suites that may run beside this one.
    find "$WINEPREFIX/drive_c/users" -path '*/tarnward-test-*' -prune -o -type f -print0 2>/dev/null
  )
  for book in "$@"; do
    for f in "${elsewhere[@]}"; do
      if cmp -s "$f" "$book" || { [ "${book#"$work/expected/"}" != "$book" ] && grep -qF -f "$book" "$f"; }; then
        fail "a plain copy of $(basename "$book") is at $f"
      fi
    done
  done
  # What the protected files there give back, as a user gets it back: each decoded once,
  # when a book is not found plain, and gone again below.
  local -a pending=()
  for f in "$folder"/*.[qQ][eE][vV] "$setaside"/*.qev; do
    [ -f "$f" ] || continue
    case "$f" in "$setaside"/*) [ "$f" -nt "$work/case" ] || continue ;; esac
    pending+=("$f")
  done
  rm -rf "$work/back" && mkdir "$work/back"
  for book in "$@"; do
    while :; do
      for f in "$folder"/* "$work/back"/*/*; do
        [ -f "$f" ] && cmp -s "$f" "$book" && continue 3
      done
      [ ${#pending[@]} -gt 0 ] || break
      n=$((n + 1))
      mkdir "$work/back/$n"
      cli crypt "$(win "${pending[0]}")" "$(win "$work/back/$n/book.wab")" >/dev/null 2>&1
      pending=("${pending[@]:1}")
    done
    rm -rf "$work/back"
    fail "$(basename "$book") cannot be had back: $(ls -a "$folder")"
  done
  rm -rf "$work/back"
}

# A book of one line that names it, kept as $work/expected/NAME; prints that path.
text_book() { # NAME
  printf 'contacts of %s, %s\n' "$1" "$RANDOM$RANDOM" >"$work/expected/$1"
  printf '%s' "$work/expected/$1"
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
# A plain book that reappeared beside its protected file is replaced, after it was set
# aside as a protected copy in the user's data folder.
new_case
older=$(text_book older)
cp "$older" "$books/big.wab"
expect_status 0 cli decrypt "${run[@]}"
copy=$(set_aside_copy)
case "$copy" in
  "$(win "$setaside")"\\*.qev) ;;
  *) fail "decrypt did not set the older book aside in the user's folder: $(cat "$work/out")" ;;
esac
grep -q "tarnward-cli crypt" "$work/out" || fail "decrypt did not say how to get it back"
gives_back "$copy" "$older" || fail "the set-aside copy does not give the older book back"
# The stored extension comes back as it was written (Work.WAB returns as Work.wab).
for f in "$work/originals"/*; do
  back=$(ls "$books" | grep -ix "$(basename "$f")")
  cmp -s "$f" "$books/$back" || fail "round trip changed $(basename "$f")"
done
[ -z "$(ls "$books" | grep -i '\.qev$')" ] || fail "decrypt left protected files"
every_book_safe "$books" "$work/originals"/* "$older"
echo "round trip: every book back byte for byte, the older one set aside"
# The program's own files carry an access list for the user alone: on the Unix side Wine
# gives other users nothing (it maps the user's entry onto the owner and group bits). The
# folder lock leaves nothing in the book folder.
[ $((0$(stat -c %a "$setaside") & 07)) = 0 ] || fail "the set-aside folder is $(stat -c %a "$setaside")"
for f in "$setaside"/*; do
  [ $((0$(stat -c %a "$f") & 07)) = 0 ] || fail "$(basename "$f") is $(stat -c %a "$f")"
done
[ -z "$(ls -A "$books" | grep -i 'lock')" ] || fail "a lock file was left: $(ls -A "$books")"
echo "own files: private; no lock file in the book folder"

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
# The settings file is in the user's application data folder (%APPDATA%); when that is
# not a full path, in the folder the shell names, never at a drive's root.
conf=$appdata/tarnward/tarnward.conf
expect_status 0 cli crypt --help
grep -qF "in $(win "$conf");" "$work/out" || fail "crypt --help: $(cat "$work/out")"
for value in "" 'relative\sandbox-x' '\sandbox-x'; do
  "$WINE" "$HELPER" env "APPDATA=$value" -- "$(win "$EXE")" crypt --help >"$work/out"
  shell=$(tr -d '\r' <"$work/out" | sed -n 's/.* in \(.*tarnward\.conf\);.*/\1/p')
  case "$shell" in
    *sandbox-x* | [A-Za-z]:\\tarnward\\*) fail "APPDATA=$value: the settings file is $shell" ;;
    [A-Za-z]:\\?*\\tarnward\\tarnward.conf) ;;
    *) fail "APPDATA=$value: the settings file is '$shell'" ;;
  esac
done
mkdir -p "$appdata/tarnward"
# The built-in pair is always tried last, so the file is protected with own phrases first.
printf '[General]\r\nkey2=the first own phrase\r\n' >"$conf"
cp "$VECTORS/contacts.wab" other.wab
expect_status 0 cli crypt "$(win "$work/v/other.wab")"
printf '[General]\r\nkey2=some other phrase\r\n' >"$conf"
expect_status 23 cli crypt "$(win "$work/v/other.qev")"
grep -q "wrong pass phrases" "$work/err" || fail "a wrong pair: $(cat "$work/err")"
[ -f other.qev ] && [ ! -e other.wab ] || fail "a failed unprotect touched the files"
grep -q "some other phrase" "$work/out" "$work/err" && fail "a pass phrase was printed"
# A file far larger than any settings file is refused before it is read, whatever its size.
for size in 300M 5G; do
  truncate -s "$size" "$conf"
  expect_status 78 cli crypt "$(win "$work/v/other.qev")"
  grep -q "larger than 1 MiB" "$work/err" || fail "a $size settings file: $(cat "$work/err")"
done
[ -f other.qev ] && [ ! -e other.wab ] || fail "unusable settings touched the files"
rm "$conf"

# Damaged protected files: an engine error, promptly, and nothing written or removed.
mkdir "$work/bad"
head -c 6 "$VECTORS/contacts.qev" >"$work/bad/signature.qev"
head -c 2000 "$VECTORS/contacts.qev" >"$work/bad/cut.qev"
cp "$VECTORS/contacts.qev" "$work/bad/flipped.qev"
printf '\xff\x00\x55' | dd of="$work/bad/flipped.qev" bs=1 seek=3000 conv=notrunc 2>/dev/null
for f in signature cut flipped; do
  cp "$work/bad/$f.qev" "$work/bad/$f.orig"
  cli crypt "$(win "$work/bad/$f.qev")" >"$work/out" 2>"$work/err"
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

# Pipes both ways (real pipes), - for standard input and output; a damaged stream is
# refused with status 1 before anything reaches standard output or the disk.
piped_ok() { # IN ARGS...
  cli_piped "$@" || fail "crypt through pipes ($*) gave $?: $(cat "$work/err")"
}
cp "$VECTORS/contacts.wab" piped.wab
piped_ok "$work/v/piped.wab" crypt - "$(win "$work/v/from-pipe.qev")"
[ -s "$work/piped" ] && fail "protecting into a file wrote to standard output"
piped_ok "" crypt "$(win "$work/v/from-pipe.qev")" -
cmp -s "$work/piped" piped.wab || fail "unprotecting a file to a pipe changed the book"
grep -q "sound only if this command ends with status 0" "$work/err" ||
  fail "plain bytes on standard output were not said to be unchecked: $(cat "$work/err")"
piped_ok "$work/v/piped.wab" crypt - -
cp "$work/piped" pipe-to-pipe.qev
[ "$(head -c 27 pipe-to-pipe.qev)" = "= QEV ENCDR  QUENTARIVOLD =" ] ||
  fail "protecting pipe to pipe wrote no protected file"
piped_ok "$work/v/pipe-to-pipe.qev" crypt - -
cmp -s "$work/piped" piped.wab || fail "the round trip through pipes changed the book"
for damaged in "$work/bad/flipped.orig" "$work/bad/cut.orig"; do
  cli_piped "$damaged" crypt - -
  got=$?
  [ "$got" -eq 1 ] || fail "a damaged stream ($damaged) gave $got: $(cat "$work/err")"
  [ -s "$work/piped" ] && fail "a damaged stream wrote to standard output"
  cli_piped "$damaged" crypt - "$(win "$work/v/never")"
  [ $? -eq 1 ] || fail "a damaged stream into a file was not refused: $(cat "$work/err")"
  ls never* 2>/dev/null && fail "a damaged stream left a file"
done
ls -a "$appdata/tarnward" 2>/dev/null | grep -q spool && fail "standard input was left on disk"
rm -f piped.wab pipe-to-pipe.qev from-pipe.qev from-pipe.wab
echo "pipes: both ways, damaged streams refused"

# --json is one document a script can parse, on Windows too.
expect_status 0 cli status --json "${run[@]}"
python3 - "$work/out" <<'PY' || fail "status --json: $(cat "$work/out")"
import json, sys
doc = json.load(open(sys.argv[1], encoding="utf-8"))
assert doc["schema"] == 1 and doc["user"] == "ann", doc
assert doc["state"] in ("SAFE", "UNSAFE"), doc
PY

# Backup: a protected copy of every book, none plain; --check decodes them all; restore
# brings the user's book back and sets the book it replaces aside; a plain backup made by
# an earlier version still restores; restore --latest takes the newest copy.
mkdir "$work/backup"
expect_status 0 cli backup "$(win "$work/backup")" "${run[@]}"
copy=$(ls "$work/backup" | grep -i '^ann-.*\.qev$' | head -n 1)
[ -n "$copy" ] || fail "backup wrote: $(ls "$work/backup")"
ls "$work/backup" | grep -qi '\.wab$' && fail "a plain copy in the backup folder: $(ls "$work/backup")"
[ "$(ls "$work/backup" | wc -l)" -eq "$(ls "$books" | grep -ci '\.\(wab\|qev\)$')" ] ||
  fail "not every book was copied: $(ls "$work/backup") of $(ls "$books")"
expect_status 0 cli backup --check "$(win "$work/backup")"
echo "changed" >"$books/ann.wab"
expect_status 0 cli restore "$(win "$work/backup/$copy")" "${run[@]}"
cmp -s "$books/ann.wab" "$work/originals/ann.wab" || fail "restore did not bring the book back"
find "$setaside" -iname 'ann*.qev' | grep -q . || fail "the replaced book was not set aside"
cp "$work/originals/ann.wab" "$work/backup/ann-05-03-2004.wab"
echo "changed again" >"$books/ann.wab"
expect_status 0 cli restore "$(win "$work/backup/ann-05-03-2004.wab")" "${run[@]}"
cmp -s "$books/ann.wab" "$work/originals/ann.wab" || fail "a plain backup did not restore"
rm "$work/backup/ann-05-03-2004.wab"
echo "changed once more" >"$books/ann.wab"
expect_status 0 cli restore --latest "$(win "$work/backup")" "${run[@]}"
cmp -s "$books/ann.wab" "$work/originals/ann.wab" || fail "restore --latest did not bring the book back"
echo "backup and restore: as on Linux"

# crypt never replaces a different file without setting it aside: a protected book
# unprotected over a newer plain one, and a book protected under another book's name.
new_case
six=$work/six
mkdir "$six"
book=$(text_book six-book)
newer=$(text_book six-newer)
other=$(text_book six-other)
a=$(text_book six-a)
cp "$book" "$six/book.wab"
expect_status 0 cli crypt "$(win "$six/book.wab")"
cp "$newer" "$six/book.wab"
expect_status 0 cli crypt "$(win "$six/book.qev")"
cmp -s "$six/book.wab" "$book" || fail "crypt book.qev did not give the book back"
copy=$(set_aside_copy)
[ -n "$copy" ] || fail "crypt book.qev set nothing aside: $(cat "$work/out")"
gives_back "$copy" "$newer" || fail "the newer book.wab cannot be had back from $copy"
cp "$other" "$six/b.wab"
expect_status 0 cli crypt "$(win "$six/b.wab")"
cp "$six/b.qev" "$work/expected/six-b.qev"
cp "$a" "$six/a.wab"
expect_status 0 cli crypt "$(win "$six/a.wab")" "$(win "$six/b")"
copy=$(set_aside_copy)
[ -n "$copy" ] || fail "crypt a.wab b set nothing aside: $(cat "$work/out")"
copy_host=$setaside/${copy##*\\}
cmp -s "$copy_host" "$work/expected/six-b.qev" || fail "b.qev was not set aside as it was"
gives_back "$copy" "$other" || fail "the other book cannot be had back from $copy"
gives_back "$(win "$six/b.qev")" "$a" || fail "b.qev does not hold book a"
every_book_safe "$six" "$book" "$newer" "$other" "$a"
echo "crypt over a different file: set aside first, and got back"

# Book.wab and book.WAB, two books Windows would call one: encrypt protects one and leaves
# the other as it was; decrypt never writes one's bytes under the other's name.
new_case
cara="$root/Documents and Settings/cara/Application Data/Microsoft/Address Book"
mkdir -p "$cara"
first=$(text_book case-first)
second=$(text_book case-second)
cp "$first" "$cara/Book.wab"
cp "$second" "$cara/book.WAB"
expect_status 1 cli encrypt --root "$(win "$root")" --user cara
grep -q "left as it was" "$work/err" || fail "encrypt did not name the book it left"
[ "$(ls "$cara" | wc -l)" -eq 2 ] || fail "encrypt over Book.wab and book.WAB: $(ls "$cara")"
expect_status 1 cli decrypt --root "$(win "$root")" --user cara
grep -q "only in letter case" "$work/err" || fail "decrypt over book.WAB: $(cat "$work/err")"
[ ! -e "$cara/Book.wab" ] || cmp -s "$cara/Book.wab" "$first" || fail "Book.wab holds another book"
[ ! -e "$cara/book.WAB" ] || cmp -s "$cara/book.WAB" "$second" || fail "book.WAB holds another book"
every_book_safe "$cara" "$first" "$second"
echo "names that differ only in letter case: neither replaces the other"

# A book whose protected file already holds exactly its bytes (a run killed between the
# two) is removed; a read-only book whose removal fails is named with the reason, and the
# run goes on with the others and ends as a failure.
new_case
dora="$root/Documents and Settings/dora/Application Data/Microsoft/Address Book"
mkdir -p "$dora" "$work/made"
x=$(text_book ten-x)
m=$(text_book ten-m)
z=$(text_book ten-z)
cp "$x" "$work/made/x.wab"
expect_status 0 cli crypt "$(win "$work/made/x.wab")"
mv "$work/made/x.qev" "$dora/x.qev"
cp "$x" "$dora/x.wab"
cp "$m" "$dora/m.wab"
cp "$z" "$dora/z.wab"
"$WINE" cmd /c attrib +r "$(win "$dora/m.wab")" >/dev/null 2>&1
expect_status 1 cli encrypt --root "$(win "$root")" --user dora
grep -q "x.wab -> x.qev (it held these bytes already)" "$work/out" ||
  fail "x.wab was not found held already: $(cat "$work/out")"
grep -q "m.wab cannot be removed: the file is read-only" "$work/err" ||
  fail "the read-only book was not named with its reason: $(cat "$work/err")"
[ ! -e "$dora/x.wab" ] && [ ! -e "$dora/z.wab" ] && [ -f "$dora/z.qev" ] ||
  fail "the run did not go on past the read-only book: $(ls "$dora")"
[ -z "$(ls -A "$setaside" | grep -i '^x ')" ] || fail "x.wab was set aside although safe"
every_book_safe "$dora" "$x" "$m" "$z"
echo "books already protected, books that cannot be removed: handled, named"

# A book that another program holds open without sharing is reported as in use, not as
# missing; the other books are done and the held one is left as it was.
new_case
eve="$root/Documents and Settings/eve/Application Data/Microsoft/Address Book"
mkdir -p "$eve"
held=$(text_book eleven-held)
free=$(text_book eleven-free)
cp "$held" "$eve/eve.wab"
cp "$free" "$eve/free.wab"
"$WINE" "$HELPER" hold "$(win "$eve/eve.wab")" "$(win "$work/release")" >"$work/hold.out" &
holder=$!
for _ in $(seq 200); do
  grep -q held "$work/hold.out" 2>/dev/null && break
  sleep 0.1
done
grep -q held "$work/hold.out" || fail "the helper could not hold the book: $(cat "$work/hold.out")"
expect_status 1 cli encrypt --root "$(win "$root")" --user eve
grep -q "eve.wab left as it was: .*in use by another program" "$work/err" ||
  fail "a held book was not reported in use: $(cat "$work/err")"
expect_status 4 cli crypt "$(win "$eve/eve.wab")"
grep -q "in use by another program" "$work/err" ||
  fail "crypt on a held book: $(cat "$work/err")"
touch "$work/release"
wait "$holder"
rm "$work/release"
[ -f "$eve/free.qev" ] && [ ! -e "$eve/free.wab" ] || fail "the free book was not done: $(ls "$eve")"
cmp -s "$eve/eve.wab" "$held" || fail "the held book changed"
every_book_safe "$eve" "$held" "$free"
echo "a book another program holds: reported in use by it, left as it was"

# Paths longer than the 260 characters where Windows' old calls stop: a run over an
# address-book folder that deep, and one file there, each way and back.
new_case
deep=$work/$(printf 'd%.0s' {1..120})/$(printf 'e%.0s' {1..120})
long="$deep/drive_c/Documents and Settings/ann/Application Data/Microsoft/Address Book"
mkdir -p "$long"
far=$(text_book long-far)
single=$(text_book long-single)
cp "$far" "$long/far.wab"
cp "$single" "$long/single.wab"
[ "$(win "$long/far.wab" | wc -c)" -gt 300 ] || fail "the deep path is not long enough"
expect_status 0 cli crypt "$(win "$long/single.wab")"
[ -f "$long/single.qev" ] && [ ! -e "$long/single.wab" ] || fail "crypt on a long path: $(ls "$long")"
expect_status 0 cli crypt "$(win "$long/single.qev")"
cmp -s "$long/single.wab" "$single" || fail "a long path's single book came back changed"
expect_status 0 cli encrypt --root "$(win "$deep/drive_c")" --user ann
[ "$(ls "$long")" = "$(printf 'far.qev\nsingle.qev')" ] || fail "encrypt on a long path: $(ls -a "$long")"
expect_status 0 cli decrypt --root "$(win "$deep/drive_c")" --user ann
every_book_safe "$long" "$far" "$single"
cmp -s "$long/far.wab" "$far" || fail "a long path's book came back changed"
echo "paths over 260 characters: work"

# A set-aside folder that belongs to another account is not used; the book it would have
# kept stays as it was (the owner can be changed only by root).
if [ "$(id -u)" -eq 0 ]; then
  new_case
  finn="$root/Documents and Settings/finn/Application Data/Microsoft/Address Book"
  mkdir -p "$finn"
  kept=$(text_book owner-kept)
  newer=$(text_book owner-newer)
  cp "$kept" "$finn/finn.wab"
  expect_status 0 cli encrypt --root "$(win "$root")" --user finn
  cp "$newer" "$finn/finn.wab"
  chown 4321 "$setaside"
  expect_status 1 cli decrypt --root "$(win "$root")" --user finn
  grep -q "could not be set aside.*belongs to another account" "$work/err" ||
    fail "a set-aside folder of another account: $(cat "$work/err")"
  cmp -s "$finn/finn.wab" "$newer" || fail "the newer book was not left as it was"
  chown 0 "$setaside"
  every_book_safe "$finn" "$kept" "$newer"
  echo "a set-aside folder of another account: refused, nothing lost"
fi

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
# Own pass phrases: phrases new moves every protected file, set-aside copies included, to
# new phrases kept in %APPDATA%; the books come back byte for byte; a file of another
# installation (the built-in pair) still opens; rekey after a retired pair finishes.
new_case
gil="$root/Documents and Settings/gil/Application Data/Microsoft/Address Book"
mkdir -p "$gil" "$work/originals/gil"
head -c 200000 /dev/urandom >"$gil/gil.wab"
head -c 50000 /dev/urandom >"$gil/work.wab"
cp "$gil"/* "$work/originals/gil/"
grun=(--root "$(win "$root")" --user gil)
expect_status 0 cli status "${grun[@]}"
grep -q "Pass phrases: built-in (the same in every installation" "$work/out" ||
  fail "status does not say the built-in phrases are in force: $(cat "$work/out")"
expect_status 0 cli encrypt "${grun[@]}"
grep -q "Pass phrases: built-in" "$work/err" || fail "encrypt did not say it: $(cat "$work/err")"
aside_book=$(text_book gil-aside)
mkdir -p "$setaside"
cp "$aside_book" "$work/gil-aside.wab"
expect_status 0 cli crypt "$(win "$work/gil-aside.wab")" "$(win "$setaside/gil 2026-12-01 10-00-00.wab")"
rm "$work/gil-aside.wab"
cp "$VECTORS/contacts.qev" "$work/theirs.qev"
expect_status 0 cli phrases new "${grun[@]}"
grep -q "Re-protected" "$work/out" || fail "phrases new: $(cat "$work/out")"
grep -q "^key1=" "$conf" || fail "no phrases in $conf"
expect_status 0 cli phrases status "${grun[@]}"
grep -q "Pass phrases: your own (set on" "$work/out" || fail "phrases status: $(cat "$work/out")"
grep -q "Needing a retired pair: 0" "$work/out" || fail "phrases status: $(cat "$work/out")"
expect_status 0 cli decrypt "${grun[@]}"
for f in "$work/originals/gil"/*; do
  cmp -s "$f" "$gil/$(basename "$f")" || fail "own phrases changed $(basename "$f")"
done
gives_back "$(win "$setaside/gil 2026-12-01 10-00-00.qev")" "$aside_book" ||
  fail "the set-aside copy does not give its book back under the new phrases"
expect_status 0 cli crypt "$(win "$work/theirs.qev")"
cmp -s "$work/theirs.wab" "$VECTORS/contacts.wab" || fail "another installation's file"
rm "$work/theirs.wab"
every_book_safe "$gil" "$work/originals/gil"/* "$aside_book"
rm "$conf"
echo "own pass phrases: files moved, books back, other installations' files open"

# Ctrl-C in the middle of a large crypt (Wine turns SIGINT into the console's Ctrl-C
# event): the partial file goes, the book stays, the status is 130. Python sends it, since
# a background job of this shell would start with SIGINT ignored.
mkdir "$work/interrupted"
head -c 120000000 /dev/urandom >"$work/interrupted/big.wab"
cp "$work/interrupted/big.wab" "$work/interrupted.orig"
python3 - "$WINE" "$EXE" "$(win "$work/interrupted/big.wab")" "$work/interrupted" <<'PY' ||
import os, signal, subprocess, sys, time
wine, exe, book, folder = sys.argv[1:]
p = subprocess.Popen([wine, exe, "crypt", book], stdout=subprocess.DEVNULL,
                     stderr=subprocess.PIPE)
deadline = time.time() + 120
while time.time() < deadline and p.poll() is None:
    if any(n.startswith(".") for n in os.listdir(folder)):
        break
    time.sleep(0.05)
if p.poll() is not None:
    sys.exit("the crypt ended before it could be interrupted")
os.kill(p.pid, signal.SIGINT)
err = p.communicate(timeout=120)[1].decode(errors="replace")
if p.returncode != 130:
    sys.exit(f"an interrupted crypt gave {p.returncode}: {err}")
PY
  fail "Ctrl-C under Wine"
[ "$(ls -A "$work/interrupted")" = "big.wab" ] ||
  fail "an interrupted crypt left: $(ls -A "$work/interrupted")"
cmp -s "$work/interrupted/big.wab" "$work/interrupted.orig" || fail "an interrupted crypt changed the book"
rm -rf "$work/interrupted" "$work/interrupted.orig"
echo "Ctrl-C: partial file removed, status 130"

echo "tarnward-cli.exe under Wine: all passed"
