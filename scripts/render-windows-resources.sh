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
# Each picture at its design size and at twice that (drawn at DPIs above 96).
for factor in 1 2; do
  suffix=$([ "$factor" = 2 ] && echo "@2x" || true)
  bmp background.svg $((304 * factor)) $((234 * factor)) "background$suffix"
  bmp state-red.svg $((16 * factor)) $((16 * factor)) "state-red$suffix"
  bmp state-green.svg $((16 * factor)) $((16 * factor)) "state-green$suffix"
  bmp state-orange.svg $((16 * factor)) $((16 * factor)) "state-orange$suffix"
  bmp bar.svg $((290 * factor)) $((16 * factor)) "bar$suffix"
  bmp disabled-button.svg $((166 * factor)) $((38 * factor)) "disabled-button$suffix"
done
for icon in tarnward tray-safe; do
  sizes=()
  for s in 16 20 24 32 40 48 64; do
    png "$icon.svg" "$s" "$s" "$icon-$s"
    sizes+=("$tmp/$icon-$s.png")
  done
  python3 scripts/windows_images.py ico "$out/$icon.ico" "${sizes[@]}"
done
echo "Rendered into $out"
