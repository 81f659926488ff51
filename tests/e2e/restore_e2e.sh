#!/usr/bin/env bash
# End to end: the restore dialog of the real tarnward --demo lists a protected backup made by
# tarnward-cli and restores it straight into the book folder. Xvfb, trayer and xdotool.
# Usage: restore_e2e.sh BIN_DIR [SHOT_DIR]
set -u
BIN_DIR=$1
SHOT_DIR=${2:-}
# shellcheck source=../support/x_session.sh
source "$(dirname "$0")/../support/x_session.sh"
need_tools Xvfb trayer xdotool xwininfo xdpyinfo
session_start tarnward-e2e
after_cleanup() { [ -n "${BOOK_ROOT:-}" ] && rm -rf "$BOOK_ROOT"; }
fail() { echo "FAIL: $*"; show_logs xvfb trayer; [ -f "$WORK/app.log" ] && sed 's/^/  app: /' "$WORK/app.log"; exit 1; }

start_xvfb
echo "display $DISPLAY"
start_tray

mkdir -p "$WORK/home" "$WORK/runtime" "$WORK/config" "$WORK/data" "$WORK/bk"
chmod 700 "$WORK/runtime"
ENV=(env HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/runtime" XDG_CONFIG_HOME="$WORK/config"
  XDG_DATA_HOME="$WORK/data")
# The dialog's lists open on the current folder: the backup folder.
(cd "$WORK/bk" && exec "${ENV[@]}" "$BIN_DIR/tarnward" --demo --user tester) >"$WORK/app.log" 2>&1 &
APP=$!
PIDS+=("$APP")

wait_for 30 grep -q '^Sample address books in ' "$WORK/app.log" || fail "the demo did not start"
BOOKS=$(sed -n 's/^Sample address books in \(.*\):$/\1/p' "$WORK/app.log")
BOOK_ROOT=$(sed -n 's/^TARNWARD demo: drive C: is \(.*\)\/drive_c$/\1/p' "$WORK/app.log")
[ -f "$BOOKS/tester.wab" ] || fail "no sample book tester.wab: $(ls "$BOOKS")"
cp "$BOOKS/tester.wab" "$WORK/tester.orig"

icon_geometry() {
  xwininfo -tree -id "$PANEL" | sed -n 's/.*"tarnward": ("tarnward" "tarnward") *\([0-9]*\)x\([0-9]*\)+[-0-9]*+[-0-9]* *+\([-0-9]*\)+\([-0-9]*\).*/\1 \2 \3 \4/p' | head -1
}
icon_docked() { [ -n "$(icon_geometry)" ]; }
wait_for 90 icon_docked || fail "no tray icon"
read -r IW IH IX IY <<<"$(icon_geometry)"
ICON_X=$((IX + IW / 2)) ICON_Y=$((IY + IH / 2))
sleep 1

# A protected backup of every book, made by the command line; nothing plain in the folder.
"${ENV[@]}" "$BIN_DIR/tarnward-cli" backup "$WORK/bk" --root "$BOOK_ROOT/drive_c" --user tester \
  >"$WORK/backup.log" 2>&1 || fail "tarnward-cli backup failed: $(cat "$WORK/backup.log")"
COPY="$WORK/bk/tester-$(date +%d-%m-%Y).qev"
[ -f "$COPY" ] || fail "no protected copy: $(ls "$WORK/bk")"
[ -z "$(find "$WORK/bk" -iname '*.wab')" ] || fail "a plain copy in the backup folder"
# Only the user's copy stays in the folder the dialog lists.
find "$WORK/bk" -name '*.qev' ! -name "$(basename "$COPY")" -delete
# The book is gone: nothing to set aside, no question.
rm -f "$BOOKS/tester.wab"
sleep 2

xdotool mousemove "$ICON_X" "$ICON_Y" click 1
wait_for 20 bash -c "xdotool search --onlyvisible --name '^TARNWARD tray menu$' | grep -q ." || fail "no tray menu"
MENU=$(xdotool search --onlyvisible --name '^TARNWARD tray menu$' | head -1)
geo=$(xdotool getwindowgeometry "$MENU")
MX=$(sed -n 's/.*Position: \([-0-9]*\),\([-0-9]*\).*/\1/p' <<<"$geo")
MY=$(sed -n 's/.*Position: \([-0-9]*\),\([-0-9]*\).*/\2/p' <<<"$geo")
sleep 0.5
xdotool mousemove $((MX + 38)) $((MY + 9 + 18 * 3)) click 1  # Restore
wait_for 30 bash -c "xdotool search --onlyvisible --name '^Restore Address Book$' | grep -q ." || fail "no restore dialog"
DIALOG=$(xdotool search --onlyvisible --name '^Restore Address Book$' | head -1)
sleep 1
geo=$(xdotool getwindowgeometry "$DIALOG")
DX=$(sed -n 's/.*Position: \([-0-9]*\),\([-0-9]*\).*/\1/p' <<<"$geo")
DY=$(sed -n 's/.*Position: \([-0-9]*\),\([-0-9]*\).*/\2/p' <<<"$geo")
DW=$(sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1/p' <<<"$geo")
if [ -n "$SHOT_DIR" ] && command -v import >/dev/null; then
  mkdir -p "$SHOT_DIR"
  import -window root "$SHOT_DIR/restore-dialog-protected.png"
fi
# The file list fills the right half; its first line is the protected copy: a double click
# restores it.
xdotool mousemove $((DX + DW * 3 / 4)) $((DY + 22)) click --repeat 2 --delay 80 1
wait_for 60 test -s "$BOOKS/tester.wab" || fail "the restore did not bring the book back: $(ls "$BOOKS")"
wait_for 30 cmp -s "$BOOKS/tester.wab" "$WORK/tester.orig" || fail "the restored book differs"
[ -z "$(find "$WORK" "$BOOK_ROOT" -iname '*.wab' ! -path "$BOOKS/*" 2>/dev/null | grep -v '\.orig$')" ] ||
  fail "a plain book outside the book folder"
wait_for 30 bash -c "! xdotool search --onlyvisible --name '^Restore Address Book$' | grep -q ." || fail "the dialog stayed open"
echo "PASS: the restore dialog listed the protected backup and restored it into the book folder"
