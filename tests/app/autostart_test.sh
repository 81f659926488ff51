#!/usr/bin/env bash
# tarnward --autostart on|off in a temporary config folder: the entry is written, valid,
# starts this program, stays one entry when turned on twice, and goes again; no window
# is needed; a wrong value or an unwritable folder fails without a window either.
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

tarnward --autostart off >/dev/null || fail "off when it was never on"
tarnward --autostart on >"$work/out" || fail "on: $(cat "$work/out")"
[ -f "$entry" ] || fail "no entry at $entry"
grep -qF "$entry" "$work/out" || fail "on does not say where: $(cat "$work/out")"
desktop-file-validate "$entry" || fail "the entry is not valid"
# Not the installed program: the entry starts this very file.
grep -qx "Exec=$APP" "$entry" || fail "the entry runs $(grep '^Exec=' "$entry")"
tarnward --autostart=on >/dev/null || fail "on again"
[ "$(ls "$XDG_CONFIG_HOME/autostart")" = "tarnward.desktop" ] || fail "on twice left: $(ls -a "$XDG_CONFIG_HOME/autostart")"
tarnward --autostart off >/dev/null || fail "off"
[ ! -e "$entry" ] || fail "off left the entry"

tarnward --autostart maybe 2>/dev/null
[ $? -eq 2 ] || fail "a wrong value is not a usage error"
tarnward --autostart on --demo 2>/dev/null
[ $? -eq 2 ] || fail "--autostart with another option is not a usage error"
# A plain file where the autostart folder belongs: a failure, and it says so.
rm -rf "$XDG_CONFIG_HOME" && mkdir -p "$XDG_CONFIG_HOME" && : >"$XDG_CONFIG_HOME/autostart"
tarnward --autostart on 2>"$work/err"
[ $? -eq 1 ] || fail "an unwritable entry is not reported as a failure"
grep -q "cannot change" "$work/err" || fail "message: $(cat "$work/err")"
echo "autostart: on, valid, idempotent, off"
