#!/bin/bash
# Redraws the program's artwork into resources/images/ (run by hand after a
# change to DrawArtwork.cpp; the results are committed).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$here/../images
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -std=c++17 -fPIC -O1 -o "$work/DrawArtwork" "$here/DrawArtwork.cpp" \
    $(pkg-config --cflags --libs Qt6Widgets)
QT_QPA_PLATFORM=offscreen "$work/DrawArtwork" "$out" "$work/frames"
convert -delay 6 -loop 0 "$work"/frames/init_*.png "$out/img_InitProgress.gif"
convert -delay 8 -loop 0 -dispose Background "$work"/frames/scan_*.png "$out/img_Scan.gif"
