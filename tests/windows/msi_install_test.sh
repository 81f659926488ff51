#!/usr/bin/env bash
# tarnward.msi under Wine, in a prefix of its own: a quiet install, for this user alone,
# puts both programs, the help page, two Start-menu shortcuts and an uninstall entry in
# place; the installed programs run; --autostart writes and removes the "Run" value; a newer
# package replaces an older one (one entry) and an older one over a newer is refused;
# AUTOSTART=1 starts it at login; a quiet uninstall leaves nothing of the program behind (no
# "Run" value either) and never touches the user's books, settings or set-aside copies.
# Usage: msi_install_test.sh WINE_LOADER TARNWARD_MSI [WIXL WXS BIN_DIR RESOURCE_DIR]
# (with wixl and the package's sources, older and newer packages are made for the upgrade)
set -u
WINE=$1
MSI=$2
WIXL=${3:-}
WXS=${4:-}
BIN_DIR=${5:-}
RESOURCE_DIR=${6:-}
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
USERDIR=$(find "$DRIVE_C/users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -1)
[ -n "$USERDIR" ] || fail "the prefix has no user folder"
# For this user alone: under the user's own folder, no administrator needed.
APPDIR="$USERDIR/AppData/Local/Programs/TARNWARD"
INSTALLED='C:\users\'"$(basename "$USERDIR")"'\AppData\Local\Programs\TARNWARD'
# entries: how many "TARNWARD" entries "Apps" / "Programs and Features" lists.
entries() {
  local root
  for root in HKCU HKLM; do
    wine reg query "$root\Software\Microsoft\Windows\CurrentVersion\Uninstall" /s | grep -c 'DisplayName.*TARNWARD'
  done | awk '{n += $1} END {print n + 0}'
}
uninstall_entry() { [ "$(entries)" -gt 0 ]; }
shortcuts() { find "$DRIVE_C" -iname 'TARNWARD*.lnk' | wc -l; }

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
  [ -s "$APPDIR/$f" ] || fail "$f is not installed in $APPDIR"
done
[ -e "$DRIVE_C/Program Files/TARNWARD" ] && fail "installed for all users in Program Files"
[ "$(shortcuts)" -eq 2 ] || fail "not the two Start-menu shortcuts: $(find "$DRIVE_C" -iname 'TARNWARD*.lnk')"
find "$DRIVE_C" -iname 'TARNWARD - Try the demo.lnk' | grep -q . || fail "no \"Try the demo\" shortcut"
[ "$(entries)" -eq 1 ] || fail "$(entries) uninstall entries"
wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' /v TARNWARD | grep -q TARNWARD &&
  fail "the installer turned on the start at login by itself"
echo "installed: $(ls "$APPDIR" | tr '\n' ' ')"

# The installed programs run.
wine "$INSTALLED\\tarnward.exe" --help | grep -q '^Usage: tarnward' ||
  fail "tarnward.exe --help"
wine "$INSTALLED\\tarnward.exe" --version | grep -q '^tarnward [0-9]' ||
  fail "tarnward.exe --version"
status=$(wine "$INSTALLED\\tarnward-cli.exe" status --root "$(winpath "$C")" --user tester)
echo "$status" | grep -q 'tester.wab' || fail "tarnward-cli.exe status: $status"
echo "$status" | grep -q 'UNSAFE' || fail "tarnward-cli.exe status: $status"

# Start at login: the user's "Run" value, written and removed.
RUN='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
wine "$INSTALLED\\tarnward.exe" --autostart on >/dev/null || fail "--autostart on"
wine reg query "$RUN" /v TARNWARD | grep -qi 'Programs\\TARNWARD\\tarnward.exe' ||
  fail "no Run value after --autostart on"
wine "$INSTALLED\\tarnward.exe" --autostart off >/dev/null || fail "--autostart off"
wine reg query "$RUN" /v TARNWARD | grep -q TARNWARD && fail "the Run value stayed after --autostart off"

# Upgrades: the same package at an older and a newer version.
if [ -n "$WIXL" ] && [ -x "$WIXL" ]; then
  mkdir -p "$WORK/msi"
  ln -s "$BIN_DIR" "$WORK/msi/bin"
  ln -s "$RESOURCE_DIR" "$WORK/msi/res"
  for v in 0.0.1 99.0.0; do
    (cd "$WORK/msi" && "$WIXL" -a x64 -D Version=$v -D BinDir=bin -D ResourceDir=res \
      -o "tarnward-$v.msi" "$WXS" >/dev/null 2>&1) || fail "wixl could not make version $v"
  done
  shown_version() {
    local root
    for root in HKCU HKLM; do
      wine reg query "$root\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall" /s
    done | grep -B20 -A20 'DisplayName.*TARNWARD' | sed -n 's/.*DisplayVersion *REG_SZ *//p' | head -1
  }
  # Started at login before, it still is after the upgrade.
  wine "$INSTALLED\\tarnward.exe" --autostart on >/dev/null || fail "--autostart on"
  "$WINE" msiexec /i "$(winpath "$WORK/msi/tarnward-99.0.0.msi")" /qn || fail "the newer package did not install over the older one"
  [ "$(entries)" -eq 1 ] || fail "after an upgrade: $(entries) entries"
  wine reg query "$RUN" /v TARNWARD | grep -qi 'Programs\\TARNWARD\\tarnward.exe' ||
    fail "the upgrade turned the start at login off"
  [ "$(shown_version)" = 99.0.0 ] || fail "after an upgrade the entry says $(shown_version)"
  [ -s "$APPDIR/tarnward.exe" ] || fail "the upgrade removed the program"
  "$WINE" msiexec /i "$(winpath "$WORK/msi/tarnward-0.0.1.msi")" /qn && fail "an older package installed over a newer one"
  [ "$(entries)" -eq 1 ] && [ "$(shown_version)" = 99.0.0 ] || fail "the refused downgrade changed the entry"
  # Start at login as the installer's option: off by default, on with AUTOSTART=1; the
  # uninstall removes the value.
  "$WINE" msiexec /x "$(winpath "$WORK/msi/tarnward-99.0.0.msi")" /qn || fail "msiexec /x of the newer package"
  [ "$(entries)" -eq 0 ] || fail "the newer package's entry stayed"
  wine reg query "$RUN" /v TARNWARD | grep -q TARNWARD && fail "the Run value stayed after uninstalling"
  "$WINE" msiexec /i "$(winpath "$MSI")" AUTOSTART=1 /qn || fail "msiexec /i AUTOSTART=1 failed"
  wine reg query "$RUN" /v TARNWARD | grep -qi 'Programs\\TARNWARD\\tarnward.exe' ||
    fail "AUTOSTART=1 did not start it at login"
  echo "upgrade, refused downgrade and AUTOSTART=1: as expected"
else
  # The uninstall below must remove a value the program wrote.
  wine "$INSTALLED\\tarnward.exe" --autostart on >/dev/null || fail "--autostart on"
fi

"$WINE" msiexec /x "$(winpath "$MSI")" /qn || fail "msiexec /x failed ($?)"
[ -e "$APPDIR" ] && fail "left behind: $(find "$APPDIR")"
[ "$(shortcuts)" -eq 0 ] || fail "the shortcut stayed"
uninstall_entry && fail "the uninstall entry stayed"
wine reg query "$RUN" /v TARNWARD | grep -q TARNWARD && fail "the Run value stayed after uninstalling"
left=$(find "$DRIVE_C" -iname '*tarnward*' ! -path "$USERDIR/AppData/Roaming/tarnward*")
[ -z "$left" ] || fail "left behind: $left"
(cd "$WORK" && find sandbox "$USERDIR/AppData/Roaming/tarnward" -type f -exec md5sum {} + | sort) |
  cmp -s - "$WORK/user-files" || fail "the user's files changed"
echo "PASS"
