#!/usr/bin/env bash
# The Debian package as scripts/package.sh makes it (the programs alone, in a build folder
# beside this one): lintian finds no error and no warning; the copyright, the changelog
# (whose latest entry is the package's version) and the bash completion are where Debian
# looks for them; dpkg -x unpacks it into a temporary folder, and the installed programs
# run from there: tarnward-cli --help and status on a sandbox, the manual pages render,
# the installed tarnward finds its help page and writes a valid autostart entry, the
# desktop entry is valid.
# Usage: deb_install_test.sh SOURCE_DIR BUILD_DIR VECTORS_DIR [CMAKE_ARGUMENTS...]
set -u
SOURCE=$(realpath "$1")
BUILD=$(realpath "$2")
VECTORS=$(realpath "$3")
shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

# A folder beside this build's, with its flags: the cache gives back this build's objects.
TARNWARD_SKIP_SETUP=1 PACKAGE_BUILD_DIR="$BUILD-deb" PACKAGE_OUT_DIR="$work/package" \
  bash "$SOURCE/scripts/package.sh" "$@" >"$work/package.log" 2>&1 ||
  fail "scripts/package.sh: $(tail -n 30 "$work/package.log")"
deb=$(tail -n 1 "$work/package.log")
[ -f "$deb" ] || fail "scripts/package.sh made no .deb: $(cat "$work/package.log")"
echo "package: $(basename "$deb")"
grep -q "libqt6widgets6" <<<"$(dpkg-deb -f "$deb" Depends)" ||
  fail "Depends lacks Qt: $(dpkg-deb -f "$deb" Depends)"
[ "$(dpkg-deb -f "$deb" Recommends)" = "bash-completion" ] ||
  fail "Recommends: $(dpkg-deb -f "$deb" Recommends)"

command -v lintian >/dev/null || fail "lintian is missing (bash scripts/setup.sh installs it)"
if ! lintian --no-cfg --fail-on error,warning "$deb" >"$work/lintian" 2>&1 ||
  grep -qE '^(E|W): ' "$work/lintian"; then
  fail "lintian: $(cat "$work/lintian")"
fi
echo "lintian: no error, no warning"
grep -q 'hardening' "$work/lintian" && fail "lintian on hardening: $(grep hardening "$work/lintian")"

root=$work/root
dpkg -x "$deb" "$root"
for f in usr/bin/tarnward usr/bin/tarnward-cli usr/share/tarnward/TARNHELP.html \
  usr/share/applications/tarnward.desktop usr/share/icons/hicolor/scalable/apps/tarnward.svg \
  usr/share/man/man1/tarnward.1.gz usr/share/man/man1/tarnward-cli.1.gz \
  usr/share/bash-completion/completions/tarnward-cli usr/share/doc/tarnward/copyright \
  usr/share/doc/tarnward/changelog.Debian.gz \
  usr/share/metainfo/example.tarnward.tarnward.metainfo.xml; do
  [ -e "$root/$f" ] || fail "the package lacks /$f"
done
zcat "$root/usr/share/doc/tarnward/changelog.Debian.gz" >"$work/changelog"
version=$(dpkg-parsechangelog -l "$work/changelog" -S Version)
[ "$version" = "$(dpkg-deb -f "$deb" Version)" ] ||
  fail "the changelog's latest entry is $version, the package $(dpkg-deb -f "$deb" Version)"
desktop-file-validate "$root/usr/share/applications/tarnward.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$root/usr/share/metainfo/example.tarnward.tarnward.metainfo.xml" ||
  fail "AppStream metainfo"

# Hardened as Debian builds programs: position independent, relocations read-only and
# bound at start-up, checked libc calls and stack canaries.
for program in tarnward tarnward-cli; do
  elf=$root/usr/bin/$program
  readelf -h "$elf" | grep -q 'Type: *DYN' || fail "$program is not position independent"
  readelf -lW "$elf" | grep -q GNU_RELRO || fail "$program has no read-only relocations"
  readelf -dW "$elf" | grep -qE 'BIND_NOW|FLAGS.*NOW' || fail "$program binds symbols lazily"
  readelf -sW --dyn-syms "$elf" | grep -q '__stack_chk_fail' || fail "$program has no stack canaries"
  readelf -sW --dyn-syms "$elf" | grep -qE '__[a-z]+_chk@' || fail "$program calls no checked libc functions"
done
echo "the programs are hardened (PIE, RELRO, BIND_NOW, stack protector, fortified calls)"

# From another folder, so that nothing of the build or the sources is found by chance.
cd "$work" || fail "no work folder"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME"
"$root/usr/bin/tarnward-cli" --help | grep -q "Usage: tarnward-cli" || fail "installed --help"
books="$work/sandbox/Documents and Settings/ann/Application Data/Microsoft/Address Book"
mkdir -p "$books"
cp "$VECTORS/contacts.wab" "$books/ann.wab"
"$root/usr/bin/tarnward-cli" status --root "$work/sandbox" --user ann >"$work/status" ||
  fail "installed status: $(cat "$work/status")"
grep -q "State: *UNSAFE" "$work/status" || fail "status said: $(cat "$work/status")"

for page in tarnward tarnward-cli; do
  LC_ALL=C man -l "$root/usr/share/man/man1/$page.1.gz" 2>/dev/null | grep -q "^NAME" ||
    fail "man -l does not render $page(1)"
done

page=$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/tarnward" --help-page) ||
  fail "the installed tarnward finds no help page"
[ "$(realpath "$page")" = "$(realpath "$root/usr/share/tarnward/TARNHELP.html")" ] ||
  fail "the installed tarnward opens $page"

env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/tarnward" --autostart on >/dev/null ||
  fail "autostart on"
desktop-file-validate "$XDG_CONFIG_HOME/autostart/tarnward.desktop" || fail "autostart entry"
grep -qx "Exec=tarnward" "$XDG_CONFIG_HOME/autostart/tarnward.desktop" ||
  fail "autostart runs: $(grep Exec "$XDG_CONFIG_HOME/autostart/tarnward.desktop")"
echo "the package installs, and its programs work from the installed paths"
