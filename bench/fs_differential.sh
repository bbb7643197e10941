#!/usr/bin/env bash
# The FAT, exFAT and NTFS walks against the file systems' own tools on many
# generated volumes (tests/differential/fs_differential.py makes and compares
# them; CTest runs a fixed few), and each disk's short copies against the
# whole disk:
#
#   bench/fs_differential.sh [-b BUILD_DIR] [-f fat,exfat,ntfs] [-s SEEDS] [-j JOBS] [-k KEEP_DIR] [-t WORK_DIR] [-w] [-m|-l]
#
# SEEDS is a range or list (default 1-2000, each file system); JOBS volumes
# are made and walked at once (default 3). Every disk (bare, or a copy of a
# disk of 4096-byte sectors with an MBR, a logical partition or a GUID table)
# is walked whole and as short copies: less its last sector, less its
# volume's last sector, cut inside its volume, cut inside a file; every file
# lying wholly inside a copy must come back from it as from the whole disk,
# and every file a copy's end cuts with every byte the copy holds of it,
# marked (-w: the whole disks only). With -m every volume of 512-byte sectors lies on a disk partitioned
# as Windows, Linux and the partitioning tools leave disks (GUID tables
# whose first entry is no data partition, deleted entries, more than 4 and
# more than 128 entries, a hybrid MBR, an MBR over an old GUID table, a Linux
# extended partition), and its copies are also cut early inside the volume.
# With -l the disks are those whose map was moved, lost or wiped instead (GUID
# entries away from sector 2, a GUID table without its primary header, whose
# short copies must be searched for their volumes, sector 0 and a GUID
# table's headers zeroed), beside blank and reserved partitions. On either,
# the walk of a whole disk must not say a file system could not be read, and
# must speak of the map only where it was wiped.
# Prints one line per mismatch with the seed and shape that make it,
# one line per volume that could not be made, and a summary line per file
# system (with the short copies' files, how many of them fls still lists,
# and how many files the copies cut). KEEP_DIR keeps every volume and listing. BUILD_DIR holds
# bench/scan_bench (default build-release, build-rel, build-test, build). WORK_DIR
# holds the volumes while they are made and compared (default a folder in
# /dev/shm where it is a tmpfs with 4 GiB free, else TMPDIR): the FAT volumes
# are sparse files of up to a few GiB, and fls reads them whole, which costs
# about twice the CPU from a disk's page cache as from tmpfs. Needs root
# (loop devices, FUSE), dosfstools, mtools, exfatprogs, exfat-fuse, ntfs-3g
# and sleuthkit (fls, icat, tsk_loaddb).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
src=$(cd "$here/.." && pwd)
build= fs=fat,exfat,ntfs seeds=1-2000 jobs=3 keep=() work= short=(--short) maps=()
while getopts "b:f:s:j:k:t:wml" opt; do
    case $opt in
    b) build=$OPTARG ;;
    f) fs=$OPTARG ;;
    s) seeds=$OPTARG ;;
    j) jobs=$OPTARG ;;
    k) keep=(--keep "$OPTARG") ;;
    t) work=$OPTARG ;;
    w) short=() ;;
    m) maps=(--maps) ;;
    l) maps=(--lost-maps) ;;
    *) sed -n '2,37p' "$0" >&2; exit 2 ;;
    esac
done
if [ -z "$build" ]; then
    for b in build-release build-rel build-test build; do
        [ -x "$src/$b/bench/scan_bench" ] && { build=$src/$b; break; }
    done
fi
[ -n "$build" ] && [ -x "$build/bench/scan_bench" ] || { echo "no scan_bench: build the scan_bench target first" >&2; exit 1; }
if [ -z "$work" ] && [ "$(stat -f -c %T /dev/shm 2>/dev/null)" = tmpfs ] &&
    [ "$(df --output=avail -k /dev/shm | tail -1)" -ge $((4 << 20)) ]; then
    work=$(mktemp -d /dev/shm/fs_differential.XXXXXX)
    trap 'rm -rf "$work"' EXIT
fi
[ -z "$work" ] || export TMPDIR=$work
python3 "$src/tests/differential/fs_differential.py" --scan-bench "$build/bench/scan_bench" \
    --fs "$fs" --seeds "$seeds" -j "$jobs" --quiet "${short[@]}" "${maps[@]}" "${keep[@]}"
