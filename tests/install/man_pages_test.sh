#!/usr/bin/env bash
# The manual pages keep in step with --help: every option and command that a program's
# help (and each command's own help) names appears in its rendered page, and troff renders
# them without a warning (a line it cannot fill or break) in a narrow, the usual and a
# wide terminal.
# Usage: man_pages_test.sh MAN_DIR TARNWARD_CLI [TARNWARD]
set -u
MAN_DIR=$1
CLI=$2
APP=${3:-}
fail=0

# Words of `help` (options, and commands when given) missing from the rendered `page`.
check() { # page help-text commands...
  local page=$1 help=$2
  shift 2
  local rendered
  rendered=$(LC_ALL=C MANWIDTH=250 man -l "$page" 2>/dev/null | col -b)
  [ -n "$rendered" ] || {
    echo "FAIL: $page does not render"
    fail=1
    return
  }
  local width warnings
  for width in 60 80 250; do
    warnings=$(LC_ALL=C MANWIDTH=$width man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || {
      echo "FAIL: $(basename "$page") at $width columns: $warnings"
      fail=1
    }
  done
  local word
  for word in $(grep -oE -- '--[a-z][a-z-]*' <<<"$help" | sort -u) "$@"; do
    grep -qF -- "$word" <<<"$rendered" || {
      echo "FAIL: $(basename "$page") does not mention $word"
      fail=1
    }
  done
}

help=$("$CLI" --help)
commands=$(sed -n 's/^  \([a-z][a-z]*\) .*/\1/p' <<<"$help")
[ -n "$commands" ] || {
  echo "FAIL: no commands found in tarnward-cli --help"
  exit 1
}
for c in $commands; do help+=$'\n'$("$CLI" "$c" --help); done
check "$MAN_DIR/tarnward-cli.1" "$help" $commands
if [ -n "$APP" ]; then
  check "$MAN_DIR/tarnward.1" "$("$APP" --help)"
fi
[ $fail -eq 0 ] && echo "manual pages: in step with --help"
exit $fail
