#!/usr/bin/env bash
# Makes an NTFS image with 100,000 files in 1,000 folders (mkntfs, then
# ntfs-3g through FUSE) and times "scan_bench IMAGE --walk" (the NTFS reader
# as "Scan Now" runs it) and the reader's walk alone (ntfs_walk_bench) beside
# The Sleuth Kit's "fls -r" on the same image.
#   bench/ntfs_100k.sh BUILD_DIR [WORK_DIR]
# BUILD_DIR holds bench/; WORK_DIR (default /tmp/ntfs100k)
# keeps the image between runs.
set -euo pipefail
build=${1:?usage: ntfs_100k.sh BUILD_DIR [WORK_DIR]}
work=${2:-/tmp/ntfs100k}
image=$work/ntfs_100k.img
mkdir -p "$work"
if [ ! -e "$image" ]; then
    truncate -s 512M "$image.part"
    mkntfs -F -Q -q -L BENCH100K "$image.part" >/dev/null 2>&1
    mnt=$(mktemp -d)
    ntfs-3g -o no_detach,silent "$image.part" "$mnt" >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 200); do mountpoint -q "$mnt" && break; sleep 0.05; done
    python3 - "$mnt" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(100000)
for d in range(1000):
    folder = os.path.join(root, 'Folder %04d' % d, 'Photos')
    os.makedirs(folder)
    for f in range(100):
        with open(os.path.join(folder, 'IMG_%04d_%03d.JPG' % (d, f)), 'wb') as out:
            out.write(b'\xff\xd8\xff\xe0' + rng.randbytes(600))
PY
    fusermount -u "$mnt"
    wait "$pid"
    rmdir "$mnt"
    mv "$image.part" "$image"
fi
"$build/bench/scan_bench" "$image" --walk
"$build/bench/ntfs_walk_bench" "$image"
start=$(date +%s.%N)
files=$(fls -r -p "$image" | grep -c 'IMG_')
end=$(date +%s.%N)
echo "fls -r: $files files in $(echo "$end - $start" | bc) s"
