# Sourced by the Wine end-to-end scripts once WINE (the loader) and SHOT_DIR are set: the X
# session of tests/support/x_session.sh, and a Wine prefix of their own in it whose server
# ends with the script. Without a window manager and with Wine's X11 driver unmanaged
# (measured to hold under load).
#   wine_session_start NAME  the work folder, the prefix's environment, $START
#   boot_prefix              the prefix made and set up
#   step TEXT, winpath HOST_PATH, fail TEXT (a screenshot, the logs)
# shellcheck source=../support/x_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/x_session.sh"
need_tools Xvfb trayer xdotool xwininfo xdpyinfo import
[ -x "$WINE" ] || { echo "SKIP: no Wine loader at $WINE"; exit 77; }
WINESERVER=$(dirname "$WINE")/wineserver
[ -x "$WINESERVER" ] || WINESERVER=$(dirname "$WINE")/wineserver64

before_cleanup() { "$WINESERVER" -k 2>/dev/null; }
fail() {
  echo "FAIL: $*"
  [ -n "${DISPLAY:-}" ] && [ -n "$SHOT_DIR" ] && import -window root "$SHOT_DIR/failure.png" 2>/dev/null
  show_logs xvfb trayer app win
  exit 1
}
step() { echo "[$((SECONDS - START)) s] $*"; }
winpath() { echo "Z:$1" | tr / '\\'; }

wine_session_start() {
  session_start "$1"
  START=$SECONDS
  export WINEPREFIX=$WORK/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" HOME=$WORK/home
  mkdir -p "$HOME"
}

boot_prefix() {
  "$WINESERVER" -p 2>/dev/null
  "$WINE" wineboot -i >/dev/null 2>&1
  "$WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 ||
    fail "cannot set up the Wine prefix"
}
