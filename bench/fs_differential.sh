#!/usr/bin/env bash
# The FAT, exFAT and NTFS walks against the file systems' own tools on many
# generated volumes (tests/differential/fs_differential.py makes and compares
# them; CTest runs a fixed few):
#
#   bench/fs_differential.sh [-b BUILD_DIR] [-f fat,exfat,ntfs] [-s SEEDS] [-j JOBS] [-k KEEP_DIR]
#
# SEEDS is a range or list (default 1-2000, each file system); JOBS volumes
# are made and walked at once (default 3). Prints one line per mismatch with
# the seed and shape that make it, one line per volume that could not be
# made, and a summary line per file system. KEEP_DIR keeps every volume and
# listing. BUILD_DIR holds bench/scan_bench (default build-rel, else
# build-test, else build). Needs root (loop devices, FUSE), dosfstools,
# mtools, exfatprogs, exfat-fuse, ntfs-3g and sleuthkit.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
src=$(cd "$here/.." && pwd)
build= fs=fat,exfat,ntfs seeds=1-2000 jobs=3 keep=()
while getopts "b:f:s:j:k:" opt; do
    case $opt in
    b) build=$OPTARG ;;
    f) fs=$OPTARG ;;
    s) seeds=$OPTARG ;;
    j) jobs=$OPTARG ;;
    k) keep=(--keep "$OPTARG") ;;
    *) sed -n '2,16p' "$0" >&2; exit 2 ;;
    esac
done
if [ -z "$build" ]; then
    for b in build-rel build-test build; do
        [ -x "$src/$b/bench/scan_bench" ] && { build=$src/$b; break; }
    done
fi
[ -n "$build" ] && [ -x "$build/bench/scan_bench" ] || { echo "no scan_bench: build the scan_bench target first" >&2; exit 1; }
exec python3 "$src/tests/differential/fs_differential.py" --scan-bench "$build/bench/scan_bench" \
    --fs "$fs" --seeds "$seeds" -j "$jobs" --quiet "${keep[@]}"
