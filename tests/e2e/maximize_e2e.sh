#!/usr/bin/env bash
# End to end under a real window manager (openbox) with a tray (trayer): ten fresh starts
# of tarnward --demo; each time Maximize from the tray menu must bring the window back and
# keep it (no late "minimized" from the window manager may hide it), the first drag of the
# title strip must move the window exactly as far as the pointer, and the close spot ends
# the program with its icon. Usage: maximize_e2e.sh BIN_DIR [STARTS]
set -u
BIN_DIR=$1
STARTS=${2:-10}
# shellcheck source=../support/x_session.sh
source "$(dirname "$0")/../support/x_session.sh"
need_tools Xvfb openbox trayer xdotool xwininfo xdpyinfo
session_start tarnward-maximize
APP=""
before_cleanup() { [ -n "$APP" ] && stop_process "$APP"; }
fail() { echo "FAIL: $*"; [ -f "$WORK/app.log" ] && sed 's/^/  app: /' "$WORK/app.log"; exit 1; }

start_xvfb
start_openbox
start_tray

mkdir -p "$WORK/home" "$WORK/runtime" "$WORK/config" "$WORK/data"
chmod 700 "$WORK/runtime"

icon_geometry() {
  xwininfo -tree -id "$PANEL" | sed -n 's/.*"tarnward": ("tarnward" "tarnward") *\([0-9]*\)x\([0-9]*\)+[-0-9]*+[-0-9]* *+\([-0-9]*\)+\([-0-9]*\).*/\1 \2 \3 \4/p' | head -1
}
icon_docked() { [ -n "$(icon_geometry)" ]; }
main_window() { xdotool search --onlyvisible --name '^TARNWARD($| - )' | head -1; }
main_visible() { [ -n "$(main_window)" ]; }
menu_open() { xdotool search --onlyvisible --name '^TARNWARD tray menu$' | grep -q .; }
position() {  # position WINDOW: "X Y" of its top left corner on the screen
  xdotool getwindowgeometry "$1" | sed -n 's/.*Position: \([-0-9]*\),\([-0-9]*\).*/\1 \2/p'
}

maximized=0 dragged=0
for start in $(seq "$STARTS"); do
  (cd "$BIN_DIR" && exec env HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/runtime" \
    XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data" ./tarnward --demo) >"$WORK/app.log" 2>&1 &
  APP=$!
  wait_for 60 icon_docked || fail "start $start: no tray icon"
  wait_for 20 bash -c "! xdotool search --onlyvisible --name '^TARNWARD($| - )' | grep -q ." ||
    fail "start $start: the window is still shown after start-up"
  read -r IW IH IX IY <<<"$(icon_geometry)"
  xdotool mousemove $((IX + IW / 2)) $((IY + IH / 2)) click 1
  wait_for 10 menu_open || fail "start $start: no menu after a click on the icon"
  sleep 0.3
  MENU=$(xdotool search --onlyvisible --name '^TARNWARD tray menu$' | head -1)
  read -r MX MY <<<"$(position "$MENU")"
  xdotool mousemove $((MX + 38)) $((MY + 9 + 18 * 4)) click 1  # Maximize
  # The window must come back and stay: a late "minimized" would hide it again.
  ok=1
  wait_for 10 main_visible || ok=0
  for _ in $(seq 20); do
    [ $ok = 1 ] || break
    main_visible && ! icon_docked || ok=0
    sleep 0.1
  done
  if [ $ok = 1 ]; then
    maximized=$((maximized + 1))
  else
    echo "start $start: Maximize did not keep the window (visible: $(main_window), icon: $(icon_geometry))"
    xdotool search --name '^TARNWARD' | while read -r wid; do
      echo "  window $wid '$(xdotool getwindowname "$wid")': $(xwininfo -id "$wid" | grep -E 'Map State')"
    done
    sed 's/^/  app: /' "$WORK/app.log"
    stop_process "$APP"; APP=""
    continue
  fi
  # The first drag after start-up: the pointer 100,90 further in three steps.
  WIN=$(main_window)
  read -r WX WY <<<"$(position "$WIN")"
  xdotool mousemove $((WX + 60)) $((WY + 12)) mousedown 1
  sleep 0.1
  for step in "30 30" "30 30" "40 30"; do xdotool mousemove_relative -- $step; sleep 0.05; done
  xdotool mouseup 1
  sleep 0.5
  read -r NX NY <<<"$(position "$WIN")"
  if [ $((NX - WX)) -eq 100 ] && [ $((NY - WY)) -eq 90 ]; then
    dragged=$((dragged + 1))
  else
    echo "start $start: the pointer moved +100,+90, the window +$((NX - WX)),+$((NY - WY))"
  fi
  # The close spot (the red one at the strip's right end) ends the program and its icon.
  xdotool mousemove $((NX + 288)) $((NY + 19)) click 1
  wait_for 20 bash -c "! kill -0 $APP 2>/dev/null" || fail "start $start: the close spot did not end the program"
  APP=""
  icon_docked && fail "start $start: the icon stayed after the program ended"
done
echo "Maximize kept the window: $maximized of $STARTS starts; the first drag exact: $dragged of $STARTS"
[ "$maximized" -eq "$STARTS" ] && [ "$dragged" -eq "$STARTS" ] || fail "not every start passed"
echo "PASS"
