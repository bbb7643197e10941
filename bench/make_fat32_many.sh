#!/usr/bin/env bash
# Makes a FAT32 image of many small photos in many folders for the walk
# benchmark, with mkfs.vfat and mtools (no mounting), then times the scan of
# "scan_bench IMAGE --walk" (the FAT reader as "Scan Now" runs it, free-cluster
# sweep included) against The Sleuth Kit's "fls -r" (package sleuthkit) on
# the same image, and gives the model's bytes per find (fat_walk_bench).
#   bench/make_fat32_many.sh IMAGE [FILES] [FOLDERS]   (default 100000 in 1000)
#   BUILD=build-dev bench/make_fat32_many.sh ...        (where bench/ is)
set -euo pipefail
img=${1:?usage: make_fat32_many.sh IMAGE [FILES] [FOLDERS]}
files=${2:-100000}
folders=${3:-1000}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=${BUILD:-$here/../build-dev}
export MTOOLS_SKIP_CHECK=1 TZ=UTC

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# One small JPEG, written under every name.
printf '\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xff\xd9' > "$work/p.jpg"
python3 - "$work" "$files" "$folders" <<'PY'
import os, sys
work, files, folders = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
per = (files + folders - 1) // folders
photo = open(os.path.join(work, 'p.jpg'), 'rb').read()
for d in range(folders):
    folder = os.path.join(work, 'tree', 'DCIM', 'F%04d' % d)
    os.makedirs(folder)
    for n in range(d * per, min(files, (d + 1) * per)):
        with open(os.path.join(folder, 'IMG_%04d.JPG' % (n - d * per)), 'wb') as f:
            f.write(photo)
PY
rm -f "$img"
truncate -s $(( (files * 4096 + 64 * 1024 * 1024) )) "$img"
mkfs.vfat -F 32 -s 8 "$img" >/dev/null
mcopy -s -Q -i "$img" "$work/tree/DCIM" ::/
echo "made $img: $files files in $folders folders"

"$build/bench/scan_bench" "$img" --walk
"$build/bench/fat_walk_bench" "$img" --no-sweep
if command -v fls >/dev/null 2>&1; then
    start=$(date +%s.%N)
    fls -r "$img" > /dev/null
    end=$(date +%s.%N)
    echo "fls -r: $(echo "$end - $start" | bc) s"
else
    echo "fls not found (package sleuthkit): no comparison"
fi
