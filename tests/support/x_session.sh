# Sourced by the end-to-end scripts (the Qt window and the Win32 one under Wine): a private
# work folder, every process they start ended on exit (last started, first ended), and an
# X server of their own on a free display with trayer as the notification area.
#   need_tools TOOL...      ends the script as skipped (77) when one is not installed
#   session_start NAME      makes $WORK (/tmp/NAME.XXXXXX), $PIDS, and the clean-up on exit;
#                           functions `before_cleanup` and `after_cleanup`, where the script
#                           defines them, run before and after its processes are ended
#   wait_for SECONDS CMD... polls until the command succeeds
#   show_logs NAME...       prints $WORK/NAME.log for each one that is not empty
#   start_xvfb [WxHxD]      Xvfb on a display it picks itself (-displayfd, so that parallel
#                           runs never share one); exports DISPLAY
#   start_openbox           a window manager
#   start_tray              trayer at the top right; sets PANEL
# The script defines fail() itself.

need_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/setup.sh)"; exit 77; }
  done
}

stop_process() { # PID: asks, then insists
  kill "$1" 2>/dev/null || return 0
  for _ in $(seq 50); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
  kill -9 "$1" 2>/dev/null
}

session_cleanup() {
  declare -F before_cleanup >/dev/null && before_cleanup
  local i
  for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do stop_process "${PIDS[i]}"; done
  declare -F after_cleanup >/dev/null && after_cleanup
  rm -rf "$WORK"
}

session_start() {
  WORK=$(mktemp -d "/tmp/$1.XXXXXX")
  PIDS=()
  trap session_cleanup EXIT
}

wait_for() {
  local end=$((SECONDS + $1))
  shift
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -ge $end ] && return 1
    sleep 0.1
  done
}

show_logs() {
  local f
  for f in "$@"; do
    [ -s "$WORK/$f.log" ] && sed "s/^/  $f: /" "$WORK/$f.log"
  done
  return 0
}

display_known() { [ -s "$WORK/display" ] && grep -q '^[0-9]' "$WORK/display"; }

start_xvfb() {
  Xvfb -displayfd 3 -noreset -screen 0 "${1:-1024x768x24}" -nolisten tcp 3>"$WORK/display" \
    >"$WORK/xvfb.log" 2>&1 &
  PIDS+=("$!")
  wait_for 30 display_known || fail "Xvfb did not start"
  DISPLAY=:$(head -1 "$WORK/display" | tr -dc 0-9)
  export DISPLAY
  wait_for 20 xdpyinfo || fail "Xvfb does not answer on $DISPLAY"
}

start_openbox() {
  openbox --sm-disable >"$WORK/openbox.log" 2>&1 &
  PIDS+=("$!")
  wait_for 20 bash -c "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q window" ||
    fail "openbox did not start"
}

start_tray() {
  trayer --edge top --align right --widthtype pixel --width 200 --height 32 >"$WORK/trayer.log" 2>&1 &
  PIDS+=("$!")
  wait_for 30 xdotool search --name '^panel$' || fail "trayer did not start"
  PANEL=$(xdotool search --name '^panel$' | head -1)
}
