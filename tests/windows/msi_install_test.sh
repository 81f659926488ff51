#!/usr/bin/env bash
# tarnward.msi under Wine, in a prefix of its own: a quiet install puts both programs, the
# help page, a Start-menu shortcut and an uninstall entry in place; the installed programs
# run; --autostart writes and removes the "Run" value; a quiet uninstall leaves nothing of
# the program behind and never touches the user's books, settings or set-aside copies.
# Usage: msi_install_test.sh WINE_LOADER TARNWARD_MSI
set -u
WINE=$1
MSI=$2
[ -x "$WINE" ] || { echo "SKIP: no Wine loader at $WINE"; exit 77; }
[ -f "$MSI" ] || { echo "SKIP: no $MSI (wixl from msitools builds it)"; exit 77; }
WINESERVER=$(dirname "$WINE")/wineserver
[ -x "$WINESERVER" ] || WINESERVER=$(dirname "$WINE")/wineserver64

WORK=$(mktemp -d /tmp/twmsi-XXXXXX)
export WINEPREFIX=$WORK/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" HOME=$WORK/home
unset DISPLAY  # no window opens here
mkdir -p "$HOME"
cleanup() {
  "$WINESERVER" -k 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
winpath() { echo "Z:$1" | tr / '\\'; }
wine() { "$WINE" "$@" 2>/dev/null | tr -d '\r'; }

"$WINESERVER" -p 2>/dev/null
"$WINE" wineboot -i >/dev/null 2>&1
DRIVE_C=$WINEPREFIX/drive_c
APPDIR="$DRIVE_C/Program Files/TARNWARD"
USERDIR=$(find "$DRIVE_C/users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -1)
[ -n "$USERDIR" ] || fail "the prefix has no user folder"
uninstall_entry() { wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s | grep -q 'DisplayName.*TARNWARD'; }
shortcuts() { find "$DRIVE_C" -iname 'TARNWARD.lnk' | wc -l; }

# The user's own files, which neither install nor uninstall may touch.
C=$WORK/sandbox
BOOKS="$C/Documents and Settings/tester/Application Data/Microsoft/Address Book"
mkdir -p "$BOOKS" "$USERDIR/AppData/Roaming/tarnward/Set aside"
head -c 4000 /dev/urandom >"$BOOKS/tester.wab"
echo "web_host = example.org" >"$USERDIR/AppData/Roaming/tarnward/tarnward.conf"
head -c 300 /dev/urandom >"$USERDIR/AppData/Roaming/tarnward/Set aside/tester 2026-01-01 10-00-00.qev"
(cd "$WORK" && find sandbox "$USERDIR/AppData/Roaming/tarnward" -type f -exec md5sum {} + | sort) >"$WORK/user-files"

"$WINE" msiexec /i "$(winpath "$MSI")" /qn || fail "msiexec /i failed ($?)"
for f in tarnward.exe tarnward-cli.exe TARNHELP.html; do
  [ -s "$APPDIR/$f" ] || fail "$f is not installed"
done
[ "$(shortcuts)" -eq 1 ] || fail "no Start-menu shortcut"
uninstall_entry || fail "no uninstall entry"
echo "installed: $(ls "$APPDIR" | tr '\n' ' ')"

# The installed programs run.
wine "C:\\Program Files\\TARNWARD\\tarnward.exe" --help | grep -q '^Usage: tarnward' ||
  fail "tarnward.exe --help"
wine "C:\\Program Files\\TARNWARD\\tarnward.exe" --version | grep -q '^tarnward [0-9]' ||
  fail "tarnward.exe --version"
status=$(wine "C:\\Program Files\\TARNWARD\\tarnward-cli.exe" status --root "$(winpath "$C")" --user tester)
echo "$status" | grep -q 'tester.wab' || fail "tarnward-cli.exe status: $status"
echo "$status" | grep -q 'UNSAFE' || fail "tarnward-cli.exe status: $status"

# Start at login: the user's "Run" value, written and removed.
RUN='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
wine "C:\\Program Files\\TARNWARD\\tarnward.exe" --autostart on >/dev/null || fail "--autostart on"
wine reg query "$RUN" /v TARNWARD | grep -qi 'Program Files\\TARNWARD\\tarnward.exe' ||
  fail "no Run value after --autostart on"
wine "C:\\Program Files\\TARNWARD\\tarnward.exe" --autostart off >/dev/null || fail "--autostart off"
wine reg query "$RUN" /v TARNWARD | grep -q TARNWARD && fail "the Run value stayed after --autostart off"

"$WINE" msiexec /x "$(winpath "$MSI")" /qn || fail "msiexec /x failed ($?)"
[ -e "$APPDIR" ] && fail "left behind: $(find "$APPDIR")"
[ "$(shortcuts)" -eq 0 ] || fail "the shortcut stayed"
uninstall_entry && fail "the uninstall entry stayed"
left=$(find "$DRIVE_C" -iname '*tarnward*' ! -path "$USERDIR/AppData/Roaming/tarnward*")
[ -z "$left" ] || fail "left behind: $left"
(cd "$WORK" && find sandbox "$USERDIR/AppData/Roaming/tarnward" -type f -exec md5sum {} + | sort) |
  cmp -s - "$WORK/user-files" || fail "the user's files changed"
echo "PASS"
