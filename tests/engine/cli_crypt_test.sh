#!/usr/bin/env bash
# tarnward-cli crypt and check on real files: round trip, exit statuses, pass phrases
# taken from the settings file.
set -u
CLI=$1
VECTORS=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config
fail() { echo "FAIL: $*"; exit 1; }
expect_status() {  # expected-status command...
  local want=$1; shift
  "$@" >"$work/out" 2>"$work/err"
  local got=$?
  [ "$got" -eq "$want" ] || { cat "$work/out" "$work/err"; fail "$* gave $got, wanted $want"; }
}

cd "$work"
cp "$VECTORS/contacts.wab" Book.WAB && chmod u+w Book.WAB
expect_status 0 "$CLI" crypt Book.WAB
[ -f Book.qev ] && [ ! -e Book.WAB ] || fail "protecting did not replace Book.WAB by Book.qev"
grep -q "Protected Book.WAB -> $work/Book.qev" out || fail "unexpected message: $(cat out)"
expect_status 0 "$CLI" check Book.qev
grep -q "stored extension: wab" out || fail "check did not report the extension"
expect_status 0 "$CLI" crypt Book.qev
[ ! -e Book.qev ] && cmp -s Book.wab "$VECTORS/contacts.wab" || fail "round trip changed the book"

# A separate target keeps the source.
expect_status 0 "$CLI" crypt Book.wab copy
[ -f copy.qev ] && [ -f Book.wab ] || fail "a separate target must keep the source"

# -q prints nothing but errors; -o names the file written.
expect_status 0 "$CLI" -q crypt Book.wab quiet
[ -f quiet.qev ] && [ ! -s out ] || fail "a quiet run printed: $(cat out)"
printf 'a photo' > photo.jpg
printf 'another photo' > photo.png
expect_status 0 "$CLI" crypt photo.jpg
expect_status 0 "$CLI" crypt photo.png
grep -q "photo.qev is the name photo.png protects to by default; give another with -o NAME" out ||
  fail "no word on the taken name: $(cat out)"
printf 'a third photo' > photo.gif
expect_status 0 "$CLI" crypt photo.gif -o photo-gif
[ -f photo-gif.qev ] && [ -f photo.gif ] || fail "-o did not name the file written (the source stays, as with TARGET)"
expect_status 0 "$CLI" crypt photo-gif.qev --output=back
cmp -s back.gif <(printf 'a third photo') || fail "-o on the way back"
expect_status 2 "$CLI" crypt photo.gif other -o third
expect_status 2 "$CLI" crypt photo.gif -o

expect_status 2 "$CLI" crypt
expect_status 2 "$CLI" crypt a b c
expect_status 4 "$CLI" crypt missing.wab
: > empty.wab
expect_status 6 "$CLI" crypt empty.wab
echo "not protected" > fake.qev
expect_status 20 "$CLI" crypt fake.qev
cmp -s fake.qev <(echo "not protected") || fail "a refused file was changed"
expect_status 20 "$CLI" check Book.wab

# Other pass phrases: the file does not open, and nothing changes. (The built-in pair is
# always tried last, so the file is protected with own phrases first.)
mkdir -p config/tarnward && chmod 700 config/tarnward
(umask 077; printf '[General]\nkey2=the first own phrase\n' > config/tarnward/tarnward.conf)
rm copy.qev && expect_status 0 "$CLI" crypt Book.wab copy
printf '[General]\nkey2=some other phrase\n' > config/tarnward/tarnward.conf
expect_status 23 "$CLI" crypt copy.qev
[ -f copy.qev ] && [ ! -e copy.wab ] || fail "a failed unprotect touched the files"
grep -q "Failed decoding the file (Error 23): wrong pass phrases" err || fail "message: $(cat err)"
grep -q "some other phrase" out err && fail "a pass phrase was printed"
# One that others can read is not used.
chmod 644 config/tarnward/tarnward.conf
expect_status 78 "$CLI" crypt copy.qev
grep -q "chmod 600 $work/config/tarnward/tarnward.conf" err || fail "message: $(cat err)"
chmod 600 config/tarnward/tarnward.conf
# A key1 the engine refuses is the settings file's fault, said once with the file and
# the way out, and has its own status (3 means "no address-book folder").
printf 'key1=abab\n' > config/tarnward/tarnward.conf
expect_status 78 "$CLI" crypt Book.wab
grep -q "key1 in the settings file $work/config/tarnward/tarnward.conf" err || fail "message: $(cat err)"
grep -q "tarnward-cli phrases new" err || fail "message: $(cat err)"
[ -f Book.wab ] || fail "a refused key touched the book"
echo "cli crypt/check: all passed"
