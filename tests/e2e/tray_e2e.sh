#!/usr/bin/env bash
# End to end: the real tarnward --demo in a virtual X server with a tray host, driven
# by xdotool. Usage: tray_e2e.sh BIN_DIR [SHOT_DIR]
# Starts its own Xvfb and trayer on a free display and ends everything it started.
set -u
BIN_DIR=$1
SHOT_DIR=${2:-}
# shellcheck source=../support/x_session.sh
source "$(dirname "$0")/../support/x_session.sh"
need_tools Xvfb trayer xdotool xwininfo xdpyinfo import convert tesseract
session_start tarnward-e2e
after_cleanup() { [ -n "${BOOK_ROOT:-}" ] && rm -rf "$BOOK_ROOT"; }
fail() { echo "FAIL: $*"; show_logs xvfb trayer; [ -f "$WORK/app.log" ] && sed 's/^/  app: /' "$WORK/app.log"; exit 1; }

start_xvfb
echo "display $DISPLAY"
start_tray

mkdir -p "$WORK/home" "$WORK/runtime" "$WORK/config" "$WORK/data"
chmod 700 "$WORK/runtime"
(cd "$BIN_DIR" && exec env HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/runtime" \
  XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data" ./tarnward --demo) >"$WORK/app.log" 2>&1 &
APP=$!
PIDS+=("$APP")

wait_for 30 grep -q '^Sample address books in ' "$WORK/app.log" || fail "the demo did not start"
BOOKS=$(sed -n 's/^Sample address books in \(.*\):$/\1/p' "$WORK/app.log")
BOOK_ROOT=$(sed -n 's/^TARNWARD demo: drive C: is \(.*\)\/drive_c$/\1/p' "$WORK/app.log")
[ -d "$BOOKS" ] || fail "no sample folder"
count() { find "$BOOKS" -maxdepth 1 -iname "*.$1" | wc -l; }
[ "$(count wab)" -gt 0 ] && [ "$(count qev)" -eq 0 ] || fail "the sample books are not plain at start"

# The icon docks in the panel once start-up has sent the window to the tray.
icon_geometry() {
  xwininfo -tree -id "$PANEL" | sed -n 's/.*"tarnward": ("tarnward" "tarnward") *\([0-9]*\)x\([0-9]*\)+[-0-9]*+[-0-9]* *+\([-0-9]*\)+\([-0-9]*\).*/\1 \2 \3 \4/p' | head -1
}
icon_docked() { [ -n "$(icon_geometry)" ]; }
wait_for 90 icon_docked || fail "no tray icon"
read -r IW IH IX IY <<<"$(icon_geometry)"
ICON_X=$((IX + IW / 2)) ICON_Y=$((IY + IH / 2))
main_visible() { xdotool search --onlyvisible --name '^TARNWARD($| - )' | grep -q .; }
wait_for 30 bash -c "! xdotool search --onlyvisible --name '^TARNWARD($| - )' | grep -q ." ||
  fail "the main window is still shown after start-up"

menu_window() { xdotool search --onlyvisible --name '^TARNWARD tray menu$' | head -1; }
# open_menu: clicks the icon and sets MX MY to the menu's top left corner.
open_menu() {
  xdotool mousemove "$ICON_X" "$ICON_Y" click 1
  wait_for 20 bash -c "xdotool search --onlyvisible --name '^TARNWARD tray menu$' | grep -q ." || fail "no tray menu after a click on the icon"
  local geo
  geo=$(xdotool getwindowgeometry "$(menu_window)")
  MX=$(sed -n 's/.*Position: \([-0-9]*\),\([-0-9]*\).*/\1/p' <<<"$geo")
  MY=$(sed -n 's/.*Position: \([-0-9]*\),\([-0-9]*\).*/\2/p' <<<"$geo")
  sleep 0.5  # let it paint
}
pixel() { convert "$1" -format "%[pixel:p{$2,$3}]" info:; }
# check_menu STATE COLOUR: every button has the state's colour; saves a picture.
check_menu() {
  local shot="$WORK/menu-$1.png" i
  import -window root "$shot"
  for i in 0 1 2 3 4 5; do
    local c
    c=$(pixel "$shot" $((MX + 4)) $((MY + 9 + 18 * i)))
    [ "$c" = "$2" ] || fail "menu button $i in state $1 has colour $c, not $2"
  done
  if [ -n "$SHOT_DIR" ]; then
    mkdir -p "$SHOT_DIR"
    convert "$shot" -crop $((76 + 40))x$((108 + 40))+$((MX - 20))+$((MY - 20)) +repage "$SHOT_DIR/tray-menu-$1.png"
  fi
}
click_button() { xdotool mousemove $((MX + 38)) $((MY + 9 + 18 * $1)) click 1; }

open_menu
check_menu unsafe 'srgb(254,199,213)'
click_button 0  # Encrypt
protected() { [ "$(count wab)" -eq 0 ] && [ "$(count qev)" -gt 0 ]; }
wait_for 120 protected || fail "Encrypt from the tray did not protect the books: $(ls "$BOOKS")"
wait_for 30 bash -c "! xdotool search --onlyvisible --name '^TARNWARD tray menu$' | grep -q ." || fail "the menu stayed open"
main_visible && fail "the main window showed up after the tray action"
xdotool search --onlyvisible --name '^TARNWARD progress$' | grep -q . && fail "the progress window stayed open"
icon_docked || fail "the icon went away after Encrypt"
echo "books protected: $(ls "$BOOKS" | tr '\n' ' ')"

# The tip, as the pointer resting on the icon shows it, read back from the screen.
ICON_WIN=$(xwininfo -tree -id "$PANEL" | sed -n 's/^ *\(0x[0-9a-f]*\) "tarnward": ("tarnward".*/\1/p' | head -1)
tip_window() {
  local w
  for w in $(xdotool search --onlyvisible --class '^tarnward$'); do
    [ "$(printf '0x%x' "$w")" = "$ICON_WIN" ] && continue
    xwininfo -id "$w" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
      /Width:/ {w=$NF} /Height:/ {h=$NF} END {if (h > 0 && h < 60) print w, h, x, y}'
  done | head -1
}
tip_shown() { [ -n "$(tip_window)" ]; }
TIP=""
for attempt in 1 2 3; do
  xdotool mousemove $((ICON_X - 4)) $((ICON_Y - 4)); sleep 0.3; xdotool mousemove "$ICON_X" "$ICON_Y"
  if wait_for 10 tip_shown; then
    sleep 0.5
    read -r TW TH TX TY <<<"$(tip_window)"
    import -window root "$WORK/tip.png"
    convert "$WORK/tip.png" -crop "${TW}x${TH}+${TX}+${TY}" +repage -resize 400% -colorspace Gray "$WORK/tip-big.png"
    TIP=$(tesseract "$WORK/tip-big.png" - --psm 7 2>/dev/null | tr -s ' \n' ' ' | sed 's/ *$//')
    [ -n "$SHOT_DIR" ] && convert "$WORK/tip.png" -crop 260x70+$((ICON_X - 200))+0 +repage "$SHOT_DIR/tray-tip-safe.png"
    break
  fi
done
# (The trailing blank of the tip cannot be seen; the unit tests check the exact text.)
# OCR may read the dash as another stroke: compare the words.
WORDS=$(tr -c 'A-Za-z\n' ' ' <<<"$TIP" | tr -s ' ' | sed 's/^ //; s/ $//')
[ "$WORDS" = "TARNWARD SAFE" ] || fail "the tray tip reads '$TIP', not 'TARNWARD - SAFE '"
xdotool mousemove 400 400

open_menu
check_menu safe 'srgb(204,242,210)'
click_button 5  # Exit
wait_for 30 bash -c "! kill -0 $APP 2>/dev/null" || fail "Exit did not end the program"
icon_docked && fail "the icon stayed after Exit"
[ -e "$BOOK_ROOT" ] && fail "the demo left its sandbox $BOOK_ROOT behind"
echo "PASS: tray icon, menu, Encrypt from the tray, Exit, and the demo's sandbox removed"
