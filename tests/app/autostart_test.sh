#!/usr/bin/env bash
# tarnward --autostart on|off in a temporary config folder: the entry is written, valid,
# starts this program, stays one entry when turned on twice, and goes again; off says
# whether there was an entry to remove; no window is needed; a wrong value or an
# unwritable folder fails without a window either.
# Usage: autostart_test.sh TARNWARD
set -u
APP=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}
tarnward() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$APP" "$@"; }
export XDG_CONFIG_HOME=$work/config
entry=$XDG_CONFIG_HOME/autostart/tarnward.desktop

# Off says what it found: "removed" only when there was an entry.
off_says() { # text (that off must print)
  tarnward --autostart off >"$work/out" 2>&1 || fail "off failed: $(cat "$work/out")"
  grep -qF "$1" "$work/out" || fail "off says: $(cat "$work/out") (not: $1)"
  [ ! -e "$entry" ] && [ ! -L "$entry" ] || fail "off left the entry"
}
off_says "there was no entry at $entry"
grep -q "removed" "$work/out" && fail "off with no entry says: $(cat "$work/out")"
tarnward --autostart on >"$work/out" || fail "on: $(cat "$work/out")"
[ -f "$entry" ] || fail "no entry at $entry"
grep -qF "$entry" "$work/out" || fail "on does not say where: $(cat "$work/out")"
desktop-file-validate "$entry" || fail "the entry is not valid"
# Not the installed program: the entry starts this very file.
grep -qx "Exec=$APP" "$entry" || fail "the entry runs $(grep '^Exec=' "$entry")"
tarnward --autostart=on >/dev/null || fail "on again"
[ "$(ls "$XDG_CONFIG_HOME/autostart")" = "tarnward.desktop" ] || fail "on twice left: $(ls -a "$XDG_CONFIG_HOME/autostart")"
off_says "$entry removed"
off_says "there was no entry"
# A link whose file is gone is still an entry, and it goes.
mkdir -p "$XDG_CONFIG_HOME/autostart" && ln -s "$work/gone" "$entry"
off_says "$entry removed"

tarnward --autostart maybe 2>/dev/null
[ $? -eq 2 ] || fail "a wrong value is not a usage error"
tarnward --autostart on --demo 2>/dev/null
[ $? -eq 2 ] || fail "--autostart with another option is not a usage error"
# A plain file where the autostart folder belongs: a failure, and it says so.
rm -rf "$XDG_CONFIG_HOME" && mkdir -p "$XDG_CONFIG_HOME" && : >"$XDG_CONFIG_HOME/autostart"
tarnward --autostart on 2>"$work/err"
[ $? -eq 1 ] || fail "an unwritable entry is not reported as a failure"
grep -q "cannot change" "$work/err" || fail "message: $(cat "$work/err")"
off_says "there was no entry"
# A folder in the entry's place is not an entry: off refuses and leaves it.
rm -rf "$XDG_CONFIG_HOME" && mkdir -p "$entry"
tarnward --autostart off 2>"$work/err"
[ $? -eq 1 ] && [ -d "$entry" ] || fail "off with a folder in the entry's place: $(cat "$work/err")"
echo "autostart: on, valid, idempotent, off (and says when there was nothing to remove)"
