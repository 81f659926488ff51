#!/usr/bin/env bash
# End to end under Wine: tarnward.exe as a newcomer, a keyboard user and a screen reader
# meet it, and at 96, 144 and 192 dpi. In its own Xvfb with trayer as the notification
# area, driven by xdotool; window_probe.exe reads names, roles, the keyboard focus and
# message boxes from inside Windows, as assistive technology would.
# Usage: window_access_e2e.sh WINE_LOADER TARNWARD_EXE PROBE_EXE [SHOT_DIR]
# Set-up as in window_e2e.sh: no window manager, Wine's X11 driver unmanaged.
set -u
WINE=$1
EXE=$2
PROBE=$3
SHOT_DIR=${4:-}
[ -n "$SHOT_DIR" ] && mkdir -p "$SHOT_DIR"
# shellcheck source=wine_session.sh
source "$(dirname "$0")/wine_session.sh"
wine_session_start twacc
shot() { [ -n "$SHOT_DIR" ] && import -window root "$SHOT_DIR/$1.png"; }
probe() { "$WINE" "$PROBE" "$@" 2>/dev/null | tr -d '\r'; }

# A screen large enough for the restore dialog at 192 dpi (1040 x 656 and its frame).
start_xvfb 1600x1200x24
start_tray

boot_prefix
# Smoothed text, as Windows has it out of the box.
"$WINE" reg add 'HKCU\Control Panel\Desktop' /v FontSmoothing /d 2 /f >/dev/null 2>&1
"$WINE" reg add 'HKCU\Control Panel\Desktop' /v FontSmoothingType /t REG_DWORD /d 2 /f >/dev/null 2>&1
"$WINESERVER" -w
step "display $DISPLAY, Wine prefix ready"

C=$WINEPREFIX/drive_c
books_of() { echo "$C/Documents and Settings/$1/Application Data/Microsoft/Address Book"; }
BOOKS=$(books_of tester)
mkdir -p "$BOOKS" "$(books_of empty)"
head -c 30000 /dev/urandom >"$WORK/tester.orig"
cp "$WORK/tester.orig" "$BOOKS/tester.wab"
count() { find "$BOOKS" -maxdepth 1 -iname "*.$1" | wc -l; }
plain() { [ "$(count wab)" -eq 1 ] && [ "$(count qev)" -eq 0 ]; }
safe() { [ "$(count wab)" -eq 0 ] && [ "$(count qev)" -eq 1 ]; }

# start_app ARGS...: tarnward.exe in its own window log; ends whatever ran before.
start_app() {
  "$WINESERVER" -k 2>/dev/null
  "$WINESERVER" -w 2>/dev/null
  rm -f "$WORK/win.log"
  (cd "$C" && exec env TARNWARD_WINDOW_LOG="$(winpath "$WORK/win.log")" TARNWARD_WATCH_INTERVAL_MS=1000 \
    "$WINE" "$EXE" "$@") >"$WORK/app.log" 2>&1 &
  APP=$!
  PIDS+=("$APP")
}
logged() { tr -d '\r' <"$WORK/win.log" 2>/dev/null | grep "^$1 " | tail -1 | cut -d' ' -f2-; }
shown() { grep -q "^$1 " "$WORK/win.log" 2>/dev/null; }
visible() {
  local id
  id=$(xdotool search --onlyvisible --name "$1" | head -1)
  [ -n "$id" ] && echo "$id"
}
icon_geometry() {
  xwininfo -tree -id "$PANEL" | sed -n 's/.*("explorer.exe" "explorer.exe") *\([0-9]*\)x\([0-9]*\)+[-0-9]*+[-0-9]* *+\([-0-9]*\)+\([-0-9]*\).*/\1 \2 \3 \4/p' | head -1
}
icon_docked() { [ -n "$(icon_geometry)" ]; }
# box_says TEXT: a message box is up whose text holds TEXT.
box_says() { probe box | grep -qF -- "$1"; }
# answer_box: Enter on the message box (keys go to the window under the pointer).
answer_box() {
  local x y w h
  read -r x y w h <<<"$(probe box | head -1 | cut -d'|' -f1)"
  [ -n "${h:-}" ] || return 1
  xdotool mousemove $((x + w / 2)) $((y + 10))
  sleep 0.3
  xdotool key Return
  wait_for 20 bash -c "[ -z \"\$(\"$WINE\" \"$PROBE\" box 2>/dev/null | tr -d '\r')\" ]"
}
# scaled N DPI: N pixels of 96 dpi at DPI, rounded as Windows' MulDiv does.
scaled() { echo $((($1 * $2 + 48) / 96)); }
wait_tray() {
  wait_for 60 icon_docked || fail "no tray icon"
  read -r IW IH IX IY <<<"$(icon_geometry)"
  ICON_X=$((IX + IW / 2)) ICON_Y=$((IY + IH / 2))
}
# open_menu DPI: a click on the icon; the popup opens at its size for DPI.
open_menu() {
  local menus
  menus=$(grep -c '^menu ' "$WORK/win.log")
  sleep 0.6
  xdotool mousemove "$ICON_X" "$ICON_Y" click 1
  more_menus() { [ "$(grep -c '^menu ' "$WORK/win.log")" -gt "$menus" ]; }
  wait_for 20 more_menus || fail "no menu on a click"
  xdotool mousemove 500 200
  wait_for 10 visible '^TARNWARD tray menu$' || fail "the menu is not visible"
  read -r PX PY PW PH _ <<<"$(logged menu)"
  [ "$PW $PH" = "$(scaled 76 "$1") $(scaled 108 "$1")" ] || fail "the menu is $PW x $PH at $1 dpi"
}
menu_closed() { ! xdotool search --onlyvisible --name '^TARNWARD tray menu$' | grep -q .; }
focus_is() { [ "$(probe focus "$1")" = "$2" ]; }

# 1. A newcomer without an address-book folder is told how to try the program from the
#    Start menu, and the demo starts on sample books in the temporary folder.
start_app --root "$(winpath "$C")" --user newcomer
wait_for 90 box_says "Try the demo" || fail "no message with the way in: $(probe box)"
box_says "Start menu" || fail "the message does not name the Start menu: $(probe box)"
shot no-folder-message
step "without a folder: $(probe box | cut -d'|' -f2 | cut -c1-80)..."

start_app --demo --user newcomer
wait_for 90 shown main || fail "tarnward.exe --demo showed no window: $(cat "$WORK/app.log")"
DEMO_BOOKS=$(find "$C/users" -path '*tarnward-demo-*/Address Book/*.wab' 2>/dev/null | wc -l)
[ "$DEMO_BOOKS" -eq 3 ] || fail "the demo sandbox holds $DEMO_BOOKS sample books"
sleep 1
[ -z "$(probe box)" ] || fail "the demo showed a message: $(probe box)"
shot demo-window
step "--demo: a window on three sample books in the temporary folder"

# 2. An empty book folder says so and where it looked (a click on the status line).
start_app --root "$(winpath "$C")" --user empty
wait_tray
[ -z "$(probe box)" ] || fail "an empty folder brought a message at start-up: $(probe box)"
open_menu 96
xdotool mousemove $((PX + PW / 2)) $((PY + 18 * 4 + 9)) click 1  # Maximize
wait_for 30 visible '^TARNWARD$' || fail "Maximize did not bring the window back"
read -r _ _ _ _ CX CY <<<"$(logged main)"
sleep 0.6
xdotool mousemove $((CX + 150)) $((CY + 68)) click 1  # the status line
wait_for 20 box_says "holds no address books" || fail "no empty-folder message: $(probe box)"
box_says "Address Book" || fail "the message does not say where it looked: $(probe box)"
shot empty-folder-message
step "empty folder: $(probe box | cut -d'|' -f2 | cut -c1-100)..."

# 3. At 96 dpi: the keyboard in the tray menu and on the main window, the names a screen
#    reader gets, and the set-aside message whole.
start_app --root "$(winpath "$C")" --user tester
wait_for 90 shown main || fail "the main window did not show"
read -r _ _ MW MH _ <<<"$(logged main)"
[ "$MW $MH" = "304 172" ] || fail "the main window is $MW x $MH at 96 dpi"
wait_tray
open_menu 96
xdotool mousemove $((PX + PW / 2)) $((PY + 5))
NAMES=$(probe names 'TARNWARD tray menu') || fail "the tray menu has controls without a name: $NAMES"
for caption in Encrypt Decrypt Backup Restore Maximize Exit; do
  grep -q "^Button|$caption|43$" <<<"$NAMES" || fail "no push button named $caption in the menu: $NAMES"
done
wait_for 10 focus_is 'TARNWARD tray menu' Encrypt || fail "the menu's focus is on '$(probe focus 'TARNWARD tray menu')'"
xdotool key Escape
wait_for 10 menu_closed || fail "Escape did not close the tray menu"
open_menu 96
xdotool mousemove $((PX + PW / 2)) $((PY + 5))
xdotool key Tab Tab Tab  # Encrypt, (Decrypt is off), Backup, Restore, Maximize
wait_for 10 focus_is 'TARNWARD tray menu' Maximize || fail "Tab led to '$(probe focus 'TARNWARD tray menu')'"
shot dpi96-menu-focus
xdotool key Return
wait_for 30 visible '^TARNWARD$' || fail "Enter on Maximize did not bring the window back"
step "tray menu: names, Tab, Escape and Enter"

read -r MX MY _ _ CX CY <<<"$(logged main)"
xdotool mousemove $((CX + 150)) $((CY + 20))
NAMES=$(probe names TARNWARD) || fail "the main window has controls without a name: $NAMES"
for caption in Encrypt Backup Restore Exit "Click to send to TRAY"; do
  grep -q "^Button|$caption|43$" <<<"$NAMES" || fail "no push button named $caption: $NAMES"
done
# The user and status lines are read as text (role 41).
grep -q "^Static|User:  tester|41$" <<<"$NAMES" || fail "the user line is not read: $NAMES"
grep -q "^Static|Please press the ( Encrypt ) button to ENCRYPT|41$" <<<"$NAMES" ||
  fail "the status line is not read: $NAMES"
wait_for 10 focus_is TARNWARD Encrypt || fail "the window's focus is on '$(probe focus TARNWARD)'"
xdotool key Tab
wait_for 5 focus_is TARNWARD Backup || fail "Tab led to '$(probe focus TARNWARD)'"
xdotool key Tab
wait_for 5 focus_is TARNWARD Restore || fail "Tab led to '$(probe focus TARNWARD)'"
xdotool key shift+Tab
wait_for 5 focus_is TARNWARD Backup || fail "Shift+Tab led to '$(probe focus TARNWARD)'"
shot dpi96-window-focus
xdotool key shift+Tab
wait_for 5 focus_is TARNWARD Encrypt || fail "Shift+Tab led to '$(probe focus TARNWARD)'"
xdotool key Return
wait_for 60 safe || fail "Enter on Encrypt did not protect the book"
step "main window: names, Tab, Shift+Tab and Enter"

# The watch timer sets a reappearing book aside while the window is on the screen: the
# message box shows the whole message with the copy's path.
head -c 700 /dev/urandom >"$BOOKS/tester.wab"
wait_for 30 box_says "set aside as a protected copy" || fail "no set-aside message: $(probe box)"
MESSAGE=$(probe box | head -1 | cut -d'|' -f2-)
COPY=$(sed -n 's/.*protected copy: //p' <<<"$MESSAGE")
case $COPY in
  *'Set aside'*tester*.qev) ;;
  *) fail "the message does not end with the copy's path: $MESSAGE" ;;
esac
shot set-aside-message
answer_box || fail "the message box did not go on Enter"
step "set-aside message whole: $COPY"
# Back to the window (a click beside the buttons), then Tab round to Exit.
sleep 0.6
xdotool mousemove $((CX + 150)) $((CY + 48)) click 1
sleep 0.5
for _ in 1 2 3 4 5 6; do
  focus_is TARNWARD Exit && break
  xdotool key Tab
  sleep 0.3
done
focus_is TARNWARD Exit || fail "Tab never reached Exit (the focus is on '$(probe focus TARNWARD)')"
xdotool key Return
wait_for 30 bash -c "! kill -0 $APP 2>/dev/null" || fail "Enter on Exit did not end the program"
step "Enter on Exit ended the program"

# 4. At 144 and 192 dpi every window scales: main window, menu, progress window and
#    restore dialog; the screenshots are kept to be looked at.
for DPI in 96 144 192; do
  "$WINESERVER" -k 2>/dev/null
  "$WINESERVER" -w 2>/dev/null
  dword=$(printf '0x%x' "$DPI")
  "$WINE" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dword" /f >/dev/null 2>&1
  "$WINE" reg add 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' \
    /v LogPixels /t REG_DWORD /d "$dword" /f >/dev/null 2>&1
  "$WINESERVER" -w
  start_app --root "$(winpath "$C")" --user tester
  wait_for 90 shown main || fail "no main window at $DPI dpi"
  sleep 0.5
  read -r _ _ MW MH _ <<<"$(logged main)"
  [ "$MW $MH" = "$(scaled 304 "$DPI") $(scaled 172 "$DPI")" ] || fail "the main window is $MW x $MH at $DPI dpi"
  shot "dpi$DPI-window"
  wait_tray
  open_menu "$DPI"
  shot "dpi$DPI-menu"
  # Encrypt or Decrypt, whichever is on: the progress window shows its size.
  if safe; then index=1; else index=0; fi
  xdotool mousemove $((PX + PW / 2)) $((PY + $(scaled $((18 * index + 9)) "$DPI"))) click 1
  wait_for 60 shown progress || fail "no progress window at $DPI dpi"
  read -r _ _ GW GH _ <<<"$(logged progress)"
  [ "$GW $GH" = "$(scaled 261 "$DPI") $(scaled 47 "$DPI")" ] || fail "the progress window is $GW x $GH at $DPI dpi"
  wait_for 30 menu_closed
  sleep 1
  open_menu "$DPI"
  xdotool mousemove $((PX + PW / 2)) $((PY + $(scaled $((18 * 3 + 9)) "$DPI"))) click 1  # Restore
  wait_for 30 visible '^Restore Address Book$' || fail "no restore dialog at $DPI dpi"
  sleep 1
  read -r RX RY RW RH _ <<<"$(logged restore)"
  [ "$RW" -ge "$(scaled 520 "$DPI")" ] && [ "$RH" -ge "$(scaled 328 "$DPI")" ] &&
    [ "$RW" -le $(($(scaled 520 "$DPI") + 40)) ] || fail "the restore dialog is $RW x $RH at $DPI dpi"
  shot "dpi$DPI-restore"
  # Escape closes the dialog.
  xdotool mousemove $((RX + RW / 2)) $((RY + RH / 2))
  xdotool key Escape
  wait_for 10 bash -c "! xdotool search --onlyvisible --name '^Restore Address Book$' | grep -q ." ||
    fail "Escape did not close the restore dialog"
  step "$DPI dpi: window ${MW}x$MH, menu ${PW}x$PH, progress ${GW}x$GH, restore ${RW}x$RH"
done
echo "PASS: $((SECONDS - START)) s"
