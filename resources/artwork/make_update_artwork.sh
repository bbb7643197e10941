#!/bin/bash
# Redraws the pictures of the update dialogs into resources/images/ (run by
# hand after a change to DrawUpdateArtwork.cpp; the results are committed).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$here/../images
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -std=c++17 -fPIC -O1 -o "$work/DrawUpdateArtwork" "$here/DrawUpdateArtwork.cpp" \
    $(pkg-config --cflags --libs Qt6Widgets)
QT_QPA_PLATFORM=offscreen "$work/DrawUpdateArtwork" "$out"
