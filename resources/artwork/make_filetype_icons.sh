#!/bin/bash
# Draws the file-type pictures of the type tables (resources/images/filetypes/)
# with ImageMagick: a page with a folded corner and the format's short name.
# Run by hand after adding a picture name; the PNGs are kept in the tree.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out="$here/images/filetypes"
mkdir -p "$out"
colours=('#3b7dd8' '#d8563b' '#3bad5a' '#8e44ad' '#d89b3b' '#2c9fa8' '#b83b6e' '#5d6d7e')
i=0
for name in "$@"; do
  base=${name%.png}
  label=${base#img_}
  label=${label%%_*}; label=${label%%-*}
  label=$(echo "$label" | tr '[:lower:]' '[:upper:]' | cut -c1-4)
  [ "$base" = img_FileInfo ] && label=FILE
  [ "$base" = img_M4Ricon ] && label=M4R
  colour=${colours[$((i % ${#colours[@]}))]}
  i=$((i + 1))
  convert -size 48x48 xc:none \
    -fill white -stroke '#8a8a8a' -strokewidth 2 -draw "polygon 8,2 32,2 42,12 42,46 8,46" \
    -fill '#d0d0d0' -draw "polygon 32,2 32,12 42,12" \
    -stroke none -fill "$colour" -draw "rectangle 4,24 44,38" \
    -fill white -font DejaVu-Sans-Bold -pointsize 10 -gravity center -annotate +0+7 "$label" \
    -strip "PNG32:$out/$name"
done
