#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the demo need.
# Safe to run again: only missing packages are installed.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config python3 clang-format clang-tidy git
  qt6-base-dev qt6-svg-dev libqt6svg6
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-14 libclang-rt-14-dev libtsan2 time
  xvfb xauth xdotool trayer x11-utils imagemagick openbox tesseract-ocr tesseract-ocr-eng
  fonts-dejavu-core
  ntfs-3g
  desktop-file-utils dpkg-dev man-db lintian
  g++-mingw-w64-x86-64 googletest wine64 fonts-wine msitools wixl librsvg2-bin
)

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
