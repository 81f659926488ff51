#!/usr/bin/env bash
# Renders the window's SVG pictures into the BMP and ICO files of tarnward.exe's resources
# (resources/windows/), which are kept in the repository so that the cross-build needs no
# renderer. Run again after changing an SVG. Needs rsvg-convert (librsvg2-bin) and python3.
set -euo pipefail
cd "$(dirname "$0")/.."
out=resources/windows
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
png() { # svg width height name
  rsvg-convert -w "$2" -h "$3" -o "$tmp/$4.png" "resources/$1"
}
bmp() { # svg width height name
  png "$1" "$2" "$3" "$4"
  python3 scripts/windows_images.py bmp "$out/$4.bmp" "$tmp/$4.png"
}
bmp background.svg 304 234 background
bmp state-red.svg 16 16 state-red
bmp state-green.svg 16 16 state-green
bmp state-orange.svg 16 16 state-orange
bmp bar.svg 290 16 bar
bmp disabled-button.svg 166 38 disabled-button
for icon in tarnward tray-safe; do
  sizes=()
  for s in 16 24 32 48; do
    png "$icon.svg" "$s" "$s" "$icon-$s"
    sizes+=("$tmp/$icon-$s.png")
  done
  python3 scripts/windows_images.py ico "$out/$icon.ico" "${sizes[@]}"
done
echo "Rendered into $out"
