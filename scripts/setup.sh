#!/usr/bin/env bash
# Installs the Debian packages that are missing. Safe to run again.
#   bash scripts/setup.sh run    what building and running the two programs need
#   bash scripts/setup.sh package  that, and what making the Debian package needs
#   bash scripts/setup.sh test   that, and what the tests, the Windows cross-build and the
#                                checks need (the default)
#   bash scripts/setup.sh --list run|package|test   prints the list and installs nothing
set -euo pipefail

RUN_PACKAGES=(
  build-essential cmake ninja-build ccache qt6-base-dev qt6-svg-dev libqt6svg6 fonts-dejavu-core
)
PACKAGE_PACKAGES=("${RUN_PACKAGES[@]}" dpkg-dev file)
TEST_PACKAGES=(
  "${PACKAGE_PACKAGES[@]}"
  pkg-config python3 clang-format clang-tidy git
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-14 libclang-rt-14-dev libtsan2 time
  xvfb xauth xdotool trayer x11-utils imagemagick openbox tesseract-ocr tesseract-ocr-eng
  ntfs-3g
  desktop-file-utils appstream man-db lintian
  g++-mingw-w64-x86-64 googletest wine64 fonts-wine msitools wixl librsvg2-bin
)

list_only=
if [ "${1:-}" = --list ]; then
  list_only=1
  shift
fi
case "${1:-test}" in
  run) PACKAGES=("${RUN_PACKAGES[@]}") ;;
  package) PACKAGES=("${PACKAGE_PACKAGES[@]}") ;;
  test) PACKAGES=("${TEST_PACKAGES[@]}") ;;
  *)
    echo "usage: bash scripts/setup.sh [--list] [run|package|test]" >&2
    exit 2
    ;;
esac
if [ -n "$list_only" ]; then
  printf '%s\n' "${PACKAGES[@]}"
  exit 0
fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
echo "Installing: ${missing[*]}" >&2
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
