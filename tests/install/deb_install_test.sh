#!/usr/bin/env bash
# The Debian package on a clean root: cpack makes it from this build, dpkg -x unpacks it
# into a temporary folder, and the installed programs run from there: tarnward-cli --help
# and status on a sandbox, the manual pages render, the installed tarnward finds its help
# page and writes a valid autostart entry, the desktop entry is valid.
# Usage: deb_install_test.sh BUILD_DIR VECTORS_DIR
set -u
BUILD=$(realpath "$1")
VECTORS=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

(cd "$BUILD" && cpack -G DEB -B "$work/package" >"$work/cpack.log" 2>&1) ||
  fail "cpack: $(tail -n 20 "$work/cpack.log")"
deb=$(ls "$work"/package/tarnward_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "cpack made no .deb: $(ls "$work/package")"
echo "package: $(basename "$deb")"
depends=$(dpkg-deb -f "$deb" Depends)
grep -q "libqt6widgets6" <<<"$depends" || fail "Depends lacks Qt: $depends"

root=$work/root
dpkg -x "$deb" "$root"
for f in usr/bin/tarnward usr/bin/tarnward-cli usr/share/tarnward/TARNHELP.html \
  usr/share/applications/tarnward.desktop usr/share/icons/hicolor/scalable/apps/tarnward.svg \
  usr/share/man/man1/tarnward.1.gz usr/share/man/man1/tarnward-cli.1.gz \
  usr/share/bash-completion/completions/tarnward-cli; do
  [ -e "$root/$f" ] || fail "the package lacks /$f"
done
desktop-file-validate "$root/usr/share/applications/tarnward.desktop" || fail "desktop entry"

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
