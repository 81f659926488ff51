#!/usr/bin/env bash
# End to end under Wine: the real tarnward.exe on a sandbox drive C: with two books, in its
# own Xvfb with trayer as the notification area, driven by xdotool as a user would.
# Usage: window_e2e.sh WINE_LOADER TARNWARD_EXE [SHOT_DIR]
# Starts its own X server, Wine prefix and wineserver, and ends everything it started.
# Without a window manager and with Wine's X11 driver unmanaged (measured to hold under
# load); every window reports where it is (TARNWARD_WINDOW_LOG) and clicks go relative to
# that.
set -u
WINE=$1
EXE=$2
SHOT_DIR=${3:-}
[ -n "$SHOT_DIR" ] && mkdir -p "$SHOT_DIR"
# shellcheck source=wine_session.sh
source "$(dirname "$0")/wine_session.sh"
wine_session_start twe2e

start_xvfb
start_tray
step "display $DISPLAY, tray panel $PANEL"

boot_prefix
step "Wine prefix ready"

# The sandbox: the prefix's own drive C: (--root names it, so that a folder that the picker
# gives as C:\... is this very one), with the address-book folder of user "tester" and two
# books.
C=$WINEPREFIX/drive_c
BOOKS="$C/Documents and Settings/tester/Application Data/Microsoft/Address Book"
DOCUMENTS=$(find "$C/users" -mindepth 2 -maxdepth 2 -name Documents ! -path '*/Public/*' | head -1)
[ -d "$DOCUMENTS" ] || fail "the prefix has no Documents folder"
mkdir -p "$BOOKS"
head -c 30000 /dev/urandom >"$WORK/tester.orig"
head -c 5000 /dev/urandom >"$WORK/other.orig"
cp "$WORK/tester.orig" "$BOOKS/tester.wab"
cp "$WORK/other.orig" "$BOOKS/other.wab"
count() { find "$BOOKS" -maxdepth 1 -iname "*.$1" | wc -l; }
plain() { [ "$(count wab)" -eq 2 ] && [ "$(count qev)" -eq 0 ]; }
safe() { [ "$(count wab)" -eq 0 ] && [ "$(count qev)" -eq 2 ]; }

# The restore dialog opens on the current folder: the user's Documents, where the backup goes.
(cd "$DOCUMENTS" && exec env TARNWARD_WINDOW_LOG="$(winpath "$WORK/win.log")" TARNWARD_WATCH_INTERVAL_MS=1000 \
  "$WINE" "$EXE" --root "$(winpath "$C")" --user tester) >"$WORK/app.log" 2>&1 &
APP=$!
PIDS+=("$APP")

# logged NAME: the last "NAME x y w h cx cy" line of the window log, as "x y w h cx cy".
logged() { tr -d '\r' <"$WORK/win.log" | grep "^$1 " | tail -1 | cut -d' ' -f2-; }
# xgeom WINDOW_ID: the X window's "x y w h".
xgeom() {
  [ -n "$1" ] || { echo "no window"; return 1; }  # xwininfo -id "" would wait for a click
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
    /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}'
}
# same_place NAME XID: where the window logic put window NAME ("asked-NAME x y [w h]"),
# where Windows says it is (GetWindowRect) and where X shows it are one rectangle.
same_place() {
  local asked got x
  asked=$(logged "asked-$1")
  got=$(logged "$1" | cut -d' ' -f1-4)
  [ -n "$asked" ] && [ -n "$got" ] || fail "no $1 in the window log"
  case $(wc -w <<<"$asked") in
    2) [ "$asked" = "$(cut -d' ' -f1-2 <<<"$got")" ] || fail "$1: asked for $asked, at $got" ;;
    *) [ "$asked" = "$got" ] || fail "$1: asked for $asked, at $got" ;;
  esac
  if [ -n "${2:-}" ]; then
    x=$(xgeom "$2")
    [ "$x" = "$got" ] || fail "$1: Windows says $got, X shows $x"
  fi
}
visible() {
  local id
  id=$(xdotool search --onlyvisible --name "$1" | head -1)
  [ -n "$id" ] && echo "$id"
}
shot() { [ -n "$SHOT_DIR" ] && import -window root "$SHOT_DIR/$1.png"; }

# 1. The window appears centred at its size: 304 x 172 on a 1024 x 768 screen.
wait_for 90 grep -q '^main ' "$WORK/win.log" || fail "the main window did not show"
MAIN=$(visible '^TARNWARD$')
[ -n "$MAIN" ] || fail "no visible main window"
read -r MX MY MW MH _ <<<"$(logged main)"
[ "$MX $MY $MW $MH" = "360 298 304 172" ] || fail "the main window is at $MX $MY $MW $MH"
same_place main "$MAIN"
shot window-startup
step "main window at $MX,$MY ${MW}x$MH"

# 2. To the tray: the window goes, the icon appears.
icon_geometry() {
  xwininfo -tree -id "$PANEL" | sed -n 's/.*("explorer.exe" "explorer.exe") *\([0-9]*\)x\([0-9]*\)+[-0-9]*+[-0-9]* *+\([-0-9]*\)+\([-0-9]*\).*/\1 \2 \3 \4/p' | head -1
}
icon_docked() { [ -n "$(icon_geometry)" ]; }
wait_for 60 icon_docked || fail "no tray icon"
wait_for 30 bash -c "! xdotool search --onlyvisible --name '^TARNWARD' | grep -q ." ||
  fail "the main window is still shown after start-up"
read -r IW IH IX IY <<<"$(icon_geometry)"
ICON_X=$((IX + IW / 2)) ICON_Y=$((IY + IH / 2))
plain || fail "the books are not plain after start-up"
step "tray icon at $ICON_X,$ICON_Y"

# A second start for the same user ends at once, silently, and leaves the first alone.
(cd "$DOCUMENTS" && "$WINE" "$EXE" --root "$(winpath "$C")" --user tester) >"$WORK/second.log" 2>&1 &
SECOND=$!
wait_for 60 bash -c "! kill -0 $SECOND 2>/dev/null" || fail "a second start did not end"
wait "$SECOND" || fail "a second start ended with status $?"
[ "$(grep -c '^main ' "$WORK/win.log")" -eq 1 ] || fail "a second start showed a window"
icon_docked || fail "the icon went when a second start ended"
step "a second start ended at once"

# open_menu: clicks the icon; the popup opens at its place (its lower right corner 40
# pixels from the screen's) and size.
open_menu() {
  local menus
  menus=$(grep -c '^menu ' "$WORK/win.log")
  sleep 0.6  # two clicks within half a second would be a double click
  xdotool mousemove "$ICON_X" "$ICON_Y" click 1
  more_menus() { [ "$(grep -c '^menu ' "$WORK/win.log")" -gt "$menus" ]; }
  wait_for 20 more_menus || fail "no menu on a click"
  xdotool mousemove 500 200  # away: the icon's tip must not cover the menu
  local id
  wait_for 10 visible '^TARNWARD tray menu$' || fail "the menu is not visible"
  id=$(visible '^TARNWARD tray menu$')
  read -r PX PY PW PH _ <<<"$(logged menu)"
  [ "$PX $PY $PW $PH" = "908 620 76 108" ] || fail "the menu is at $PX $PY $PW $PH"
  same_place menu "$id"
}
# choose INDEX: one of the six buttons (18 pixels apart, 19 high); the menu closes once
# the action is done (Backup's keeps it open while its folder picker asks).
press() { xdotool mousemove $((PX + 38)) $((PY + 18 * $1 + 9)) click 1; }
choose() {
  press "$1"
  wait_for 10 bash -c "! xdotool search --onlyvisible --name '^TARNWARD tray menu$' | grep -q ." ||
    fail "the menu stayed open after a choice"
}

# 3. Encrypt from the popup protects the books on disk.
open_menu
shot tray-menu-unsafe
choose 0
wait_for 60 safe || fail "Encrypt from the tray did not protect the books"
# The progress window showed centred on the screen: 261 x 47.
[ "$(logged progress | cut -d' ' -f1-4)" = "381 360 261 47" ] ||
  fail "the progress window was at $(logged progress)"
same_place progress
step "encrypted from the tray"

# 4. The watch timer takes a reappearing plain book away and sets it aside, protected.
head -c 700 /dev/urandom >"$BOOKS/tester.wab"
aside() { find "$C/users" -path '*tarnward/Set aside/*' -iname 'tester*.qev' 2>/dev/null | grep -q .; }
wait_for 30 bash -c "[ ! -e \"$BOOKS/tester.wab\" ]" || fail "the reappeared book stayed"
aside || fail "the reappeared book was not set aside"
step "the watch timer set the reappeared book aside"

# 5. Decrypt from the popup gives the books back, byte for byte.
open_menu
shot tray-menu-safe
choose 1
wait_for 60 plain || fail "Decrypt from the tray did not unprotect the books"
cmp -s "$BOOKS/tester.wab" "$WORK/tester.orig" || fail "tester.wab differs after the round trip"
cmp -s "$BOOKS/other.wab" "$WORK/other.orig" || fail "other.wab differs after the round trip"
step "decrypted from the tray"

# 6. Backup: the folder picker, on the user's Documents (the tree: Desktop, "/",
#    Documents, My Computer, Trash), OK with Enter.
open_menu
press 2
wait_for 30 visible '^Browse for Folder$' || fail "no folder picker"
PICKER=$(visible '^Browse for Folder$')
read -r BX BY _ _ <<<"$(xgeom "$PICKER")"
sleep 0.5
xdotool mousemove $((BX + 100)) $((BY + 128)) click 1
sleep 1
shot folder-picker
xdotool key Return
# --- Protected backups (backup and restore): every book copied as a protected .qev, none
# plain; only the user's copy is left for the restore dialog to list and restore. ---
BACKUP="$DOCUMENTS/tester-$(date +%d-%m-%Y).qev"
wait_for 60 test -s "$BACKUP" || fail "no protected backup in the chosen folder"
wait_for 30 test -s "$DOCUMENTS/other-$(date +%d-%m-%Y).qev" || fail "other.wab was not backed up"
[ "$(head -c 27 "$BACKUP")" = "= QEV ENCDR  QUENTARIVOLD =" ] || fail "the backup is not protected"
[ -z "$(find "$DOCUMENTS" -maxdepth 1 -iname '*.wab')" ] || fail "a plain copy in the backup folder"
rm -f "$DOCUMENTS/other-$(date +%d-%m-%Y).qev"
# --- end of the protected backups block ---
step "backed up into the picked folder"

# 7. Restore: the book is gone; the dialog lists the protected backup, OK decodes it into
#    the book folder.
wait_for 30 bash -c "! xdotool search --onlyvisible --name '^Browse for Folder$' | grep -q ."
rm -f "$BOOKS/tester.wab"
sleep 1
open_menu
choose 3
wait_for 30 visible '^Restore Address Book$' || fail "no restore dialog"
read -r _ _ _ _ RX RY <<<"$(logged restore)"
# It opens on the current folder, the backup's: the backup is listed and chosen.
sleep 1
shot restore-dialog
xdotool mousemove $((RX + 352 + 38)) $((RY + 296 + 12)) click 1
wait_for 60 test -s "$BOOKS/tester.wab" || fail "the restore did not bring the book back"
wait_for 30 cmp -s "$BOOKS/tester.wab" "$WORK/tester.orig" || fail "the restored book differs"
wait_for 30 bash -c "! xdotool search --onlyvisible --name '^Restore Address Book$' | grep -q ."
step "restored from the protected backup"

# 8. Maximize brings the window back where it started; the icon goes.
sleep 2
open_menu
choose 4
wait_for 30 visible '^TARNWARD$' || fail "Maximize did not bring the window back"
MAIN=$(visible '^TARNWARD$')
back_in_place() { [ "$(xgeom "$MAIN")" = "360 298 304 172" ]; }
wait_for 10 back_in_place || fail "the window came back at $(xgeom "$MAIN")"
same_place main "$MAIN"
wait_for 20 bash -c "[ -z \"\$(xwininfo -tree -id $PANEL | grep explorer.exe)\" ]" ||
  fail "the icon stayed after Maximize"
shot window-back
step "Maximize brought the window back"

# 9. The title strip drags the window with any button: left 40, 20 away, right back.
drag() { # BUTTON DX DY
  local x y
  read -r x y _ <<<"$(xgeom "$MAIN")"
  xdotool mousemove $((x + 100)) $((y + 15)) mousedown "$1"
  for _ in 1 2 3 4; do
    xdotool mousemove_relative -- $(($2 / 4)) $(($3 / 4))
    sleep 0.1
  done
  xdotool mouseup "$1"
}
at() { [ "$(xgeom "$MAIN")" = "$1 $2 304 172" ]; }
drag 1 40 20
wait_for 10 at 400 318 || fail "a left drag on the title strip left the window at $(xgeom "$MAIN")"
drag 3 -40 -20
wait_for 10 at 360 298 || fail "a right drag on the title strip left the window at $(xgeom "$MAIN")"
step "the title strip dragged the window"

# 10. The title strip's button sends it to the tray again; Exit from the popup ends the
#     program and removes the icon.
xdotool mousemove $((360 + 265)) $((298 + 20)) click 1
wait_for 30 icon_docked || fail "no tray icon after the tray button"
read -r IW IH IX IY <<<"$(icon_geometry)"
ICON_X=$((IX + IW / 2)) ICON_Y=$((IY + IH / 2))
open_menu
choose 5
wait_for 30 bash -c "! kill -0 $APP 2>/dev/null" || fail "Exit did not end the program"
icon_gone() { [ -z "$(icon_geometry)" ]; }
wait_for 10 icon_gone || fail "the icon stayed after Exit"
plain || fail "the books are not as they were left"
step "Exit ended the program"

# 11. An instance that was killed does not keep the next start from running.
start_again() { # LOG
  (cd "$DOCUMENTS" && exec env TARNWARD_WINDOW_LOG="$(winpath "$1")" "$WINE" "$EXE" --root "$(winpath "$C")" \
    --user tester) >>"$WORK/app.log" 2>&1 &
  LAST=$!
  PIDS+=("$LAST")
}
shows() { grep -q '^main ' "$1" 2>/dev/null; }
start_again "$WORK/killed.log"
wait_for 90 shows "$WORK/killed.log" || fail "the program did not start again"
kill -9 "$LAST"
start_again "$WORK/next.log"
wait_for 90 shows "$WORK/next.log" || fail "a killed instance kept the next start from running"
step "a killed instance did not block the next start"
echo "PASS: $((SECONDS - START)) s"
