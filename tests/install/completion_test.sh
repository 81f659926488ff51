#!/usr/bin/env bash
# The bash completion of tarnward-cli offers exactly the commands that --help lists, and
# the options each command takes.
# Usage: completion_test.sh COMPLETION_FILE TARNWARD_CLI
set -u
# shellcheck source=/dev/null
source "$1"
CLI=$2
fail() {
  echo "FAIL: $*"
  exit 1
}
complete_words() { # words... (the last one is being completed)
  COMP_WORDS=(tarnward-cli "$@")
  COMP_CWORD=${#COMP_WORDS[@]}
  COMP_CWORD=$((COMP_CWORD - 1))
  COMPREPLY=()
  _tarnward_cli
  printf '%s\n' "${COMPREPLY[@]}" | sort
}

listed=$("$CLI" --help | sed -n 's/^  \([a-z][a-z-]*\) .*/\1/p' | sort)
offered=$(complete_words "" | grep -v '^--')
[ "$listed" = "$offered" ] || fail "commands differ: --help has [$listed], completion [$offered]"
[ "$(complete_words e)" = "encrypt" ] || fail "'e' does not complete to encrypt"
# Shared options may stand before the command.
[ "$(complete_words --root /tmp -q st)" = "status" ] || fail "no command after leading options"
grep -qx -- "--json" <<<"$(complete_words --root /tmp status --)" ||
  fail "options of a command after leading options"
for c in $listed; do
  wanted=$("$CLI" "$c" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u | grep -v -- '--help')
  got=$(complete_words "$c" "--")
  for option in $wanted; do
    grep -qx -- "$option" <<<"$got" || fail "$c: --help names $option, completion does not"
  done
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/folder"
[ "$(complete_words status --root "$work/fo")" = "$work/folder" ] || fail "--root does not complete folders"
echo "bash completion: in step with --help"
