#!/bin/sh
# Remakes the application icons in icons/ from icons/mark.svg.
# Needs ImageMagick (convert) and png2icns (icnsutils).
set -eu

icons=$(cd "$(dirname "$0")/../icons" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

render() {
  # Drawn straight at the size (the SVG reader takes 96 dpi as one pixel a
  # unit of the 64-unit box), so no resampling darkens the edges.
  convert -background none -density "$(($1 * 96 / 64))" "$icons/mark.svg" \
    -depth 8 -define png:color-type=6 "$2"
}

render 32 "$icons/32x32.png"
render 128 "$icons/128x128.png"
render 256 "$icons/128x128@2x.png"

for size in 16 48 64 256 512; do
  render "$size" "$work/$size.png"
done
png2icns "$icons/icon.icns" "$work/16.png" "$icons/32x32.png" "$icons/128x128.png" \
  "$work/256.png" "$work/512.png" >/dev/null
convert "$work/16.png" "$icons/32x32.png" "$work/48.png" "$work/64.png" "$work/256.png" \
  "$icons/icon.ico"
