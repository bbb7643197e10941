#!/usr/bin/env bash
# The file-system walks and the walk + save against The Sleuth Kit, side by
# side on the same images:
#
#   bench/walk_vs_tsk.sh [-w WORK_DIR] [-b BUILD_DIR] [-r RUNS] [-n FILES]
#   bench/walk_vs_tsk.sh -f FAT32_IMAGE -t NTFS_IMAGE [-b BUILD_DIR] [-r RUNS]
#
# Makes three images of FILES (default 100,000) files of 0.6-8 KiB, small
# JPEG photos, in 1,000 nested folders (10 x 10 x 10, 100 files each):
#   fat32.img        FAT32 (mkfs.vfat + mtools), every tenth file deleted
#   ntfs.img         NTFS (mkntfs, files copied in and deleted through ntfs-3g)
#   fat32-gone.img   FAT32 with every file deleted (the folders stay)
# in WORK_DIR (kept there for the next run; default: a private temporary
# folder removed at the end), then prints, for the median of RUNS (default
# 5) paired runs (ours and the reference one after the other, the order
# swapped each run), wall time, peak RSS and the ratio ours / reference, and
# our user and system CPU seconds (steadier than the wall time on a machine
# that others share), for
#   FAT32 walk              scan_bench IMG --walk       vs fls -r -p IMG
#   NTFS walk               scan_bench IMG --walk       vs fls -r -p IMG
#   all-deleted FAT32 walk  scan_bench IMG --walk       vs fls -r -p IMG
#   FAT32 walk + save       scan_bench IMG --walk --out vs tsk_recover -e IMG
# The saves go to a tmpfs folder (/dev/shm), emptied between runs and not
# timed. A walk's RSS is also given per file found, above that of a walk of
# an empty FAT32 volume (the program's own footprint).
# Then the same images read as a card is read, each attached with
# `losetup -r` and the page cache dropped before every run (cold):
#   FAT32 / NTFS walk       scan_bench DEV --walk       vs fls -r -p DEV
#   FAT32 / NTFS walk+save  scan_bench DEV --walk --out vs tsk_recover -e DEV
#   FAT32 raw scan          scan_bench DEV              vs cat DEV
# With -f and -t no images are made: those given are used (as
# bench/make_fat32_many.sh and bench/ntfs_100k.sh make them), and the
# all-deleted walk is left out; with -r 1 that takes a few minutes.
# With -r 0 only the images are made (give -w to keep them).
# BUILD_DIR holds bench/scan_bench (default: build-rel, else build). Needs
# root for the ntfs-3g mount (FUSE), python3, mtools, dosfstools, ntfs-3g,
# and sleuthkit for the comparison.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
src=$(cd "$here/.." && pwd)
work=
build=
runs=5
files=100000
fat_image=
ntfs_image=
while getopts "w:b:r:n:f:t:" opt; do
    case $opt in
    f) fat_image=$(realpath "$OPTARG") ;;
    t) ntfs_image=$(realpath "$OPTARG") ;;
    w) work=$OPTARG ;;
    b) build=$OPTARG ;;
    r) runs=$OPTARG ;;
    n) files=$OPTARG ;;
    *) sed -n '2,37p' "$0" >&2; exit 2 ;;
    esac
done
if [ -z "$build" ]; then
    build=$src/build
    for b in build-rel build-release; do [ -x "$src/$b/bench/scan_bench" ] && build=$src/$b; done
fi
if [ -n "$fat_image" ] || [ -n "$ntfs_image" ]; then
    [ -n "$fat_image" ] && [ -n "$ntfs_image" ] || { echo "-f and -t go together" >&2; exit 2; }
fi
bench=$build/bench/scan_bench
[ "$runs" = 0 ] || [ -x "$bench" ] || { echo "no $bench: build the scan_bench target first" >&2; exit 1; }
for tool in mkfs.vfat mcopy mdel mkntfs ntfs-3g fusermount python3; do
    command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done

cleanup=()
trap 'for d in "${cleanup[@]}"; do rm -rf "$d"; done' EXIT
if [ -z "$work" ]; then
    work=$(mktemp -d)
    cleanup+=("$work")
fi
mkdir -p "$work"
chmod 700 "$work"
export MTOOLS_SKIP_CHECK=1 TZ=UTC

# --- The files: one tree, written once --------------------------------------
tree=$work/tree
if [ -n "$fat_image" ]; then
    ln -sf "$fat_image" "$work/fat32.img"
    ln -sf "$ntfs_image" "$work/ntfs.img"
elif [ ! -e "$tree/.done" ]; then
    rm -rf "$tree"
    python3 - "$tree" "$files" <<'PY'
import os, random, sys
root, files = sys.argv[1], int(sys.argv[2])
rng = random.Random(20261214)
head = bytes.fromhex('ffd8ffe000104a46494600010100000100010000')
per = (files + 999) // 1000
n = 0
for a in range(10):
    for b in range(10):
        for c in range(10):
            folder = os.path.join(root, 'D%d' % a, 'E%d' % b, 'F%d' % c)
            os.makedirs(folder)
            for _ in range(per):
                if n >= files:
                    break
                size = rng.randint(600, 8192)
                body = rng.randbytes(size - len(head) - 2)
                with open(os.path.join(folder, 'IMG_%06d.JPG' % n), 'wb') as out:
                    out.write(head + body + b'\xff\xd9')
                n += 1
open(os.path.join(root, '.done'), 'w').close()
PY
fi
tree_bytes=0
[ -n "$fat_image" ] || tree_bytes=$(du -sb --exclude=.done "$tree" | cut -f1)

# mdel patterns of every leaf folder: the files whose number ends in 7 (a
# tenth), or all of them.
patterns() {
    for a in 0 1 2 3 4 5 6 7 8 9; do for b in 0 1 2 3 4 5 6 7 8 9; do for c in 0 1 2 3 4 5 6 7 8 9; do
        echo "::/D$a/E$b/F$c/$1"
    done; done; done
}

image_mib=$(( tree_bytes * 2 / 1048576 + 256 ))

make_fat() {
    local img=$1 which=$2
    [ -e "$img" ] && return 0
    if [ ! -e "$work/fat32-full.img" ]; then
        truncate -s "${image_mib}M" "$work/fat32-full.part"
        mkfs.vfat -F 32 -s 8 -n WALKBENCH "$work/fat32-full.part" >/dev/null
        mcopy -s -Q -m -i "$work/fat32-full.part" "$tree"/D? ::/
        mv "$work/fat32-full.part" "$work/fat32-full.img"
    fi
    cp --sparse=always "$work/fat32-full.img" "$img.part"
    patterns "$which" | xargs -d '\n' -n 100 mdel -i "$img.part"
    mv "$img.part" "$img"
    echo "made $img" >&2
}

make_ntfs() {
    local img=$1
    [ -e "$img" ] && return 0
    truncate -s "$(( image_mib + 256 ))M" "$img.part"
    mkntfs -F -Q -q -L WALKBENCH "$img.part" >/dev/null 2>&1
    local mnt
    mnt=$(mktemp -d)
    ntfs-3g -o no_detach,silent "$img.part" "$mnt" >/dev/null 2>&1 &
    local pid=$!
    for _ in $(seq 200); do mountpoint -q "$mnt" && break; sleep 0.05; done
    mountpoint -q "$mnt" || { echo "ntfs-3g did not mount $img.part" >&2; exit 1; }
    cp -r "$tree"/D? "$mnt"/
    find "$mnt" -name 'IMG_*7.JPG' -delete
    fusermount -u "$mnt"
    wait "$pid"
    rmdir "$mnt"
    mv "$img.part" "$img"
    echo "made $img" >&2
}

if [ -z "$fat_image" ]; then
    make_fat "$work/fat32.img" 'IMG_?????7.JPG'
    make_fat "$work/fat32-gone.img" '*.JPG'
    make_ntfs "$work/ntfs.img"
    rm -f "$work/fat32-full.img"
fi
if [ ! -e "$work/empty.img" ]; then
    truncate -s 64M "$work/empty.img"
    mkfs.vfat -F 32 -s 8 "$work/empty.img" >/dev/null
fi

[ "$runs" != 0 ] || exit 0
have_tsk=1
command -v fls >/dev/null && command -v tsk_recover >/dev/null || have_tsk=0
[ "$have_tsk" = 1 ] || echo "fls / tsk_recover not found (package sleuthkit): our figures only" >&2

out=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
cleanup+=("$out")
chmod 700 "$out"

# The images as cards: read-only loop devices of our own, detached at the end.
loops=()
trap 'for l in "${loops[@]}"; do losetup -d "$l"; done; for d in "${cleanup[@]}"; do rm -rf "$d"; done' EXIT
fat_dev=$(losetup -r -f --show "$(realpath "$work/fat32.img")")
loops+=("$fat_dev")
ntfs_dev=$(losetup -r -f --show "$(realpath "$work/ntfs.img")")
loops+=("$ntfs_dev")

# --- The runs ------------------------------------------------------------------
python3 - "$bench" "$work" "$out" "$runs" "$have_tsk" "$fat_dev" "$ntfs_dev" "${fat_image:+given}" <<'PY'
import os, shutil, statistics, subprocess, sys, time

bench, work, out, runs, have_tsk = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5] == '1'
fat_dev, ntfs_dev, given = sys.argv[6], sys.argv[7], sys.argv[8] == 'given'

def drop_caches():
    os.sync()
    with open('/proc/sys/vm/drop_caches', 'w') as f:
        f.write('3\n')

def run(args, cold=False, discard=False):
    """Wall seconds, peak RSS in bytes, standard output, and user and system
    CPU seconds of one run: warm (an image file read into the page cache
    first, untimed) or cold (the page cache dropped first); discard: its
    output goes to /dev/null (cat of a device), not through a pipe."""
    if cold:
        drop_caches()
    for image in args:
        if image.endswith('.img') and not cold:
            with open(image, 'rb') as f:  # into the page cache, untimed
                while f.read(1 << 24):
                    pass
    start = time.monotonic()
    p = subprocess.Popen(args, stdout=subprocess.DEVNULL if discard else subprocess.PIPE,
                         stderr=subprocess.DEVNULL)
    data = b'' if discard else p.stdout.read()
    _, status, usage = os.wait4(p.pid, 0)
    wall = time.monotonic() - start
    p.returncode = os.waitstatus_to_exitcode(status)
    if p.returncode != 0:
        sys.exit('%s failed with %d' % (' '.join(args), p.returncode))
    return wall, usage.ru_maxrss * 1024, data, usage.ru_utime, usage.ru_stime

def fresh(folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.mkdir(folder)

def found(text):
    for line in text.decode(errors='replace').splitlines():
        if line.startswith('scanned '):
            return int(line.split(' files found')[0].rsplit(' ', 1)[1])
    return 0

_, base_rss, _, _, _ = run([bench, os.path.join(work, 'empty.img'), '--walk'])
ours_dir, ref_dir = os.path.join(out, 'ours'), os.path.join(out, 'ref')
# name, image (a device: cold), what: walk, save (walk + save) or raw (the raw scan vs cat)
measures = [
    ('FAT32 walk', 'fat32.img', 'walk'),
    ('NTFS walk', 'ntfs.img', 'walk'),
    ('all-deleted FAT32 walk', 'fat32-gone.img', 'walk'),
    ('FAT32 walk + save', 'fat32.img', 'save'),
    ('FAT32 walk, device', fat_dev, 'walk'),
    ('NTFS walk, device', ntfs_dev, 'walk'),
    ('FAT32 walk+save, dev', fat_dev, 'save'),
    ('NTFS walk+save, dev', ntfs_dev, 'save'),
    ('FAT32 raw scan, dev', fat_dev, 'raw'),
]
if given:
    measures = [m for m in measures if m[1] != 'fat32-gone.img']
    measures.insert(3, ('NTFS walk + save', 'ntfs.img', 'save'))
print('%-24s %9s %9s %9s %9s %7s %10s %9s %9s' % ('measure', 'ours s', 'ours MB', 'ref s', 'ref MB', 'ratio', 'B/file',
                                                 'user s', 'sys s'))
for name, image, what in measures:
    save = what == 'save'
    cold = image.startswith('/dev/')
    img = image if cold else os.path.join(work, image)
    if what == 'raw':
        ours_args = [bench, img]
        ref_args = ['cat', img]
    else:
        ours_args = [bench, img, '--walk'] + (['--out', ours_dir] if save else [])
        ref_args = (['tsk_recover', '-e', img, ref_dir] if save else ['fls', '-r', '-p', img]) if have_tsk else None
    ours, ref, cpu, finds = [], [], [], 0
    for i in range(runs):
        fresh(ours_dir); fresh(ref_dir)
        order = [('ours', ours_args), ('ref', ref_args)]
        if i % 2:
            order.reverse()
        for who, args in order:
            if args is None:
                continue
            wall, rss, text, user, system = run(args, cold, discard=what == 'raw' and who == 'ref')
            if who == 'ours':
                ours.append((wall, rss))
                cpu.append((user, system))
                finds = found(text) or finds
            else:
                ref.append((wall, rss))
    o_s = statistics.median(w for w, _ in ours)
    o_m = statistics.median(r for _, r in ours)
    per_file = (o_m - base_rss) / finds if finds and what == 'walk' and not cold else float('nan')
    o_user = statistics.median(u for u, _ in cpu)
    o_sys = statistics.median(s for _, s in cpu)
    if ref:
        r_s = statistics.median(w for w, _ in ref)
        r_m = statistics.median(r for _, r in ref)
        print('%-24s %9.3f %9.1f %9.3f %9.1f %7.2f %10.0f %9.3f %9.3f'
              % (name, o_s, o_m / 1e6, r_s, r_m / 1e6, o_s / r_s, per_file, o_user, o_sys))
    else:
        print('%-24s %9.3f %9.1f %9s %9s %7s %10.0f %9.3f %9.3f'
              % (name, o_s, o_m / 1e6, '-', '-', '-', per_file, o_user, o_sys))
    sys.stdout.flush()
fresh(ours_dir); fresh(ref_dir)
print('(median of %d paired runs; B/file: walk RSS above an empty volume\'s walk (%.1f MB) per file found;'
      ' user s, sys s: our CPU seconds; "device"/"dev": the image on a read-only loop device, the page cache'
      ' dropped before each run; load average at the end: %s)'
      % (runs, base_rss / 1e6, ' '.join(open('/proc/loadavg').read().split()[:3])))
PY
