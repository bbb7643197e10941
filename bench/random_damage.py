#!/usr/bin/env python3
"""Random damage of one structure at a time, and failing reads, on volumes made with the real tools.

    random_damage.py [--mode MODES] [--count N] [--seed S] [--jobs J] [--build DIR]
                     [--scan-bench PATH] [--hfs-builder PATH] [--timeout SECONDS]
                     [--work DIR] [--keep] [--only I,J,...] [--kinds K,...]
                     [--loop | --page-cache] [--fail-delay MS]
    random_damage.py --die-at-index A-B[:STEP] [--kinds K,...] [--fail-delay MS]
                     [--loop] [--sweep-timeout SECONDS] ...
    random_damage.py --report DIR/results.jsonl

The run of the new modes (300 volumes, two seeds), from the top of a tree
whose build-release (or build-rel, build) holds bench/scan_bench and
tests/make_hfs_image (cmake --build build-release --target scan_bench
make_hfs_image), as root:

    python3 bench/random_damage.py --mode new --count 300 --seed 1
    python3 bench/random_damage.py --mode new --count 300 --seed 2

It takes some 20 to 40 minutes with --jobs 3 (a dying medium that is read on is
ended 35 s after its death, at the latest at --timeout, 120 s). The failing
structures and the partition maps, read as a file and as a loop device:

    python3 bench/random_damage.py --mode structures --count 300 --seed 1
    python3 bench/random_damage.py --mode structures --count 300 --seed 2 --loop

Each takes some 30 minutes with --jobs 3, the volumes and disks made, saved
and read through the medium undamaged first (some 3 minutes). The bad
sectors read through a loop device's page cache, and media that die with
every failed read taking a second:

    python3 bench/random_damage.py --mode bad-reads --count 300 --seed 3 --loop
    python3 bench/random_damage.py --mode slow-dying --count 100 --seed 4

some 10 minutes each. The sweep of deaths at every read index, each failed
read taking a second:

    python3 bench/random_damage.py --die-at-index 1-100 --fail-delay 1000

It runs each of the 13 volumes and disks of the mode structures 100 times,
some 3 1/2 hours where runs read on after the death (each is then ended 35 s
after it: every ninth index, 156 runs, took 24 minutes), less where they end
in time; without --fail-delay every failed read of a dead medium takes 20 ms,
and the sweep some 25 minutes. To look at one case again:
the same --mode, --seed and options with --only I --keep (its damaged image,
save and results stay in the work folder), or --die-at-index N --kinds KIND
--keep. Without --keep the work folder keeps only results.jsonl.

The volumes: a FAT32, a FAT16 and a FAT12 volume (mkfs.vfat and mtools), an
exFAT volume (mkfs.exfat, written through exfat-fuse on a loop device), an
NTFS volume (mkntfs, written through libntfs-3g by tests/fixtures/ntfs_edit.py),
an HFS Plus volume (the test builder make_hfs_image) and an MBR disk (sfdisk)
holding a FAT32 and an NTFS partition. Each holds photos of random noise in
folders, some deleted, one written into the holes deletion left. The mode
"fields" uses small folders of one cluster; the new modes use folders of
several clusters or index blocks (layout_big: 113 photos, 90 of them in
DCIM/100CAM, a third level below DCIM/200CAM). The modes structures and
dying-index add the disks of DISK_SHAPES (partitioned by sfdisk on a loop
device of their sector size): of 512-byte sectors "ebr" (a FAT16 in the MBR,
a FAT12 and an exFAT volume as logical volumes), "gpt" (the three in a GPT),
"ebr-fn" (a FAT32 in the MBR, a FAT16 then an NTFS volume as logical
volumes) and "ebr-nf" (the FAT32, then NTFS, FAT16 and FAT12 logical: three
EBRs); of 4096-byte sectors, with a FAT16, an exFAT and an NTFS volume made
in such sectors, "mbr4k" (three primary partitions), "ebr4k" (the exFAT in
the MBR, then NTFS and FAT16 logical) and "gpt4k" (the three in a GPT).
Every volume is walked and saved once undamaged with scan_bench IMAGE --walk
--out DIR: what that save gives is the reference; a "folder not read whole"
line or a source said to have stopped there is a mark on an intact volume,
reported at the end.

Then, for each of N volumes, a generator seeded with S and the volume's
number picks a mode (when several are asked for), a volume and its damage:

  fields        one structure: a boot sector field, a FAT entry (in one copy
                or both), a directory entry or exFAT entry set (its checksum
                made good again or not), a byte of the allocation bitmap, an
                MFT record, a run list, an index entry, an HFS volume header
                field or a partition entry (the default, as the first runs).
  folder-bytes  any byte of a folder's listing: FAT and exFAT folder clusters
                (dot entries, free, long-name and deleted slots, the label,
                bitmap and up-case entries), NTFS folders' MFT records (their
                $INDEX_ROOT) and index blocks, HFS catalog nodes; one byte, a
                burst of up to 16, or a whole cluster, record, block or node
                wiped with zeros, ones or noise.
  bad-reads     the undamaged volume served by bench/failing_medium.py
                (FUSE) with reads failing over a folder's cluster, MFT record,
                index block or catalog node, over a file's data, or both. The
                ranges are whole 4 KiB pages, as the page cache failed them
                (with --loop: one to four 512-byte sectors of a folder's unit,
                one to eight of a file's data, for the page cache to fail the
                pages around them).
  dying         the undamaged volume served so that the medium dies at a
                random read or moment of the walk or of the save (the save:
                after the walk's output folder appeared); every read after
                the death fails after 20 ms.
  slow-dying    dying, each failed read taking 1000 ms (--fail-delay), as a
                card reader waits for its time-out.
  structures    the undamaged volume or disk served with reads failing over
                one to three of the structures that place every file (boot
                sectors and their backups, reserved sectors, whole FAT copies
                and single FAT sectors, the exFAT allocation bitmap and
                up-case table, MFT records 0-3 and the MFT mirror; the
                partition map: the MBR, the first EBR or a later one, GPT
                headers and entries in either copy or both, a GPT disk's
                protective MBR; sector 0 and the first 4 KiB of the source
                and of each volume, 4 and 8 KiB on a disk of 4096-byte
                sectors), whole sectors of the volume or disk, now and then
                with a failed read over a folder or a file as in bad-reads;
                the volumes: FAT32, FAT16, FAT12, exFAT and NTFS bare, the MBR
                disk and the disks above (--kinds chooses among them). See "the
                structures that place the files" below for what each failure
                touches and what must be said. The medium answers every other
                read: exit 0, never "the source stopped responding".
  new           folder-bytes, bad-reads and dying;  all: the six.

--die-at-index A-B runs the sweep instead: each volume of the mode structures
(or of --kinds) served so that the medium dies at its A-th read, then at its
A+1-th, ... up to its B-th, counted from scan_bench's first read (its own
size probe, the partition walk, the volume's probe and so on): each run must
end with exit 3 and "the source stopped responding" within 30 s of the death.

The failing medium serves reads as the program issues them (direct I/O
through FUSE: no page cache, no read-ahead), so a failing sector fails only
the reads that cover it and a dead medium answers nothing. --loop attaches
the served file as a loop device (losetup -r --direct-io=off, of the disk's
sector size: 4096 bytes for the disks of such sectors) and scan_bench reads
the device, as a card in a reader is read: a read through the device's page
cache fails the whole 4 KiB page around a bad sector (and pages cached
before a death answer after it), a read past the cache (O_DIRECT) only the
bad sectors; what a failure touches is still told by the bad sectors alone,
so a reader that tries a failed read again past the cache, sector by sector,
loses no untouched file. The read counts of --die-at-index are then the loop
device's (read-ahead included). --page-cache serves the file through FUSE's
own page cache as the first runs did (a failure takes a whole 4 KiB page;
cached pages answer after a death). --fail-delay MS makes each failed read
take MS milliseconds, a bad sector's as well as a dead medium's.

Which files a damage touches is told at the layouts' section below: a file's
own entry, its data or an ancestor's entry in that ancestor's parent; a
sibling's entry, dot entries and headers touch nothing; a failed read of a
folder's listing touches the files whose entries lie there, and the folder
must be said ("scan_bench: volume N: folder not read whole: PATH", PATH the
folder or an ancestor). In the modes dying and slow-dying every file is
touched; a medium read after its death must end the run within 30 s of the
death, with exit code 3 and "scan_bench: volume N: the source stopped
responding" (dead while scan_bench finds its size: "scan_bench: IMAGE: the
source stopped responding"); a run is ended 35 s after the death.

The damaged volume is walked and saved the same way, and each file of the
reference is compared: the same, or changed (wrong bytes, cut, lengthened,
not there at all), touched or not, with or without a damage line of the save
("damaged: ..." on scan_bench's standard error). HFS volumes are scanned by
signature: there every reference file's bytes must come back under any name
(in the new modes: as many copies as no damage touched).

Writes DIR/results.jsonl (one line a volume) and prints the figures: per mode
and file system the volumes, files unchanged and changed, untouched files
changed, changed files without a damage line, unreadable folders not said,
"the source stopped responding" on a medium that answers (structures),
partition maps lost and not said, volumes whose file system could not be
read and not said (structures: the lines MAP_UNREAD_LINE and FS_UNREAD_LINE
at the top), failed reads of the partition map's sectors (in any copy) and
of a volume searched sector by sector not counted ("N sectors could not be
read"), dying media ended late, timed out or not said, the seconds from
a death to the exit, exit codes; then each case (one line a volume; in the
mode structures each case that went wrong with its untouched files lost,
its changed files without a damage line, its partition map and its file
systems said or not), sanitizer reports (with a sanitizer build: --build),
and the bytes written against the volume's size. Needs root (loop devices,
FUSE), python3-fusepy and the tools above.
"""
import argparse
import hashlib
import json
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
NTFS_EDIT = os.path.join(HERE, "..", "tests", "fixtures", "ntfs_edit.py")
MIB = 1 << 20

# The lines scan_bench gives for what it could not read: the partition map
# (a sector of it failed in every copy, so volumes may be missing: "...:
# volumes may be missing."), a volume's file system (its boot sector failed
# in every copy; the reason may follow), and the count of the sectors that
# could not be read.
MAP_UNREAD_LINE = re.compile(r"^scan_bench: The partition map could not be read whole")
FS_UNREAD_LINE = re.compile(r"^scan_bench: volume (\d+): The file system could not be read\.")
UNREAD_COUNT_LINE = re.compile(r"^scan_bench: \d+ sectors could not be read$")


def run(args, **kw):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)


def md5(data):
    return hashlib.md5(data).hexdigest()


# ---------------------------------------------------------------- the volumes

def make_media(folder, count, seed, widths=(120, 200, 320, 480, 600)):
    """count JPEG photos of noise, of 20 KB to 400 KB (of 3 KB to 60 KB with
    the widths of the big folders)."""
    rng = random.Random(seed)
    os.makedirs(folder, exist_ok=True)
    paths = []
    for i in range(count):
        w = rng.choice(widths)
        h = w * 3 // 4
        p = os.path.join(folder, "m%03d.jpg" % i)
        run(["convert", "-seed", str(seed * 100 + i), "-size", "%dx%d" % (w, h), "xc:gray", "+noise", "Random",
             "-quality", "90", p])
        paths.append(p)
    return paths


def layout(prefix, media, first=0):
    """The files of a volume: (path, media file, deleted), then one written after the deletions.
    Their numbers start after first: the two partitions of the disk number theirs apart."""
    files = []
    n = first
    for folder, k in (("", 2), ("/DCIM/100CAM", 7), ("/DCIM/200CAM", 4)):
        for _ in range(k):
            n += 1
            files.append((folder + "/%s%04d.JPG" % (prefix, n), media[n % len(media)], False))
    files.append(("/DCIM/100CAM/%s long name %04d.jpg" % (prefix, n + 1), media[(n + 1) % len(media)], False))
    # deleted: one in the root, two in 100CAM
    dele = {files[1][0], files[3][0], files[6][0]}
    files = [(p, m, p in dele) for p, m, _ in files]
    later = ("/DCIM/200CAM/%s%04d.JPG" % (prefix, n + 2), media[(n + 2) % len(media)], False)
    return files, later


SMALL_MEDIA = (64, 96, 128, 160, 200, 320)


def unique_media(path, tag):
    """A copy of the JPEG at path made unlike every other by a comment
    segment naming tag, right after its start marker: with bytes of its own,
    a file is found again by its bytes alone (among the signature finds)."""
    folder = os.path.join(os.path.dirname(path), "unique")
    os.makedirs(folder, exist_ok=True)
    out = os.path.join(folder, tag.replace("/", "_").replace(" ", "_") + ".jpg")
    with open(path, "rb") as f:
        data = f.read()
    text = tag.encode()
    with open(out, "wb") as f:
        f.write(data[:2] + b"\xff\xfe" + struct.pack(">H", len(text) + 2) + text + data[2:])
    return out


def layout_big(prefix, media, first=0):
    """The files of a volume of the new modes: folders of several clusters
    (index blocks), where a folder's later clusters hold files of their own:
    3 files in the root, 90 in DCIM/100CAM (every sixth with a long name),
    14 in DCIM/200CAM and 6 in DCIM/200CAM/SUB; every ninth of 100CAM, one
    of the root and two of 200CAM deleted; one written after the deletions.
    Each photo's bytes are its own (unique_media)."""
    files = []
    n = first
    for folder, k in (("", 3), ("/DCIM/100CAM", 90), ("/DCIM/200CAM", 14), ("/DCIM/200CAM/SUB", 6)):
        for j in range(k):
            n += 1
            name = "%s long photo name %04d.jpg" % (prefix, n) if folder == "/DCIM/100CAM" and j % 6 == 5 \
                else "%s%04d.JPG" % (prefix, n)
            files.append((folder + "/" + name, unique_media(media[n % len(media)], name), False))
    dele = {files[1][0], files[3 + 90 + 4][0], files[3 + 90 + 9][0]}
    dele |= {files[3 + j][0] for j in range(8, 90, 9)}
    files = [(p, m, p in dele) for p, m, _ in files]
    name = "%s%04d.JPG" % (prefix, n + 1)
    later = ("/DCIM/200CAM/" + name, unique_media(media[(n + 1) % len(media)], name), False)
    return files, later


def folders_of(files):
    """The folders that hold files, parents first."""
    dirs = set()
    for p, _, _ in files:
        parts = p.split("/")[1:-1]
        for k in range(1, len(parts) + 1):
            dirs.add("/" + "/".join(parts[:k]))
    return sorted(dirs, key=lambda d: (d.count("/"), d))


def build_fat(work, name, mib, args, prefix, media, first=0, shape=layout):
    img = os.path.join(work, name + ".img")
    with open(img, "wb") as f:
        f.truncate(mib * MIB)
    run(["mkfs.vfat"] + args + ["-n", "CARD", img])
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1")
    files, later = shape(prefix, media, first)
    for d in folders_of(files):
        run(["mmd", "-i", img, "::" + d], env=env)
    for p, m, _ in files:
        run(["mcopy", "-i", img, m, "::" + p], env=env)
    for p, m, dl in files:
        if dl:
            run(["mdel", "-i", img, "::" + p], env=env)
    run(["mcopy", "-i", img, later[1], "::" + later[0]], env=env)
    return img, files + [later]


def build_exfat(work, name, mib, prefix, media, first=0, shape=layout, ss=512):
    """An exFAT volume of ss-byte sectors (mkfs.exfat takes the sector size of the loop device it formats)."""
    img = os.path.join(work, name + ".img")
    with open(img, "wb") as f:
        f.truncate(mib * MIB)
    loop = subprocess.check_output(["losetup", "--sector-size", str(ss), "-f", "--show", img]).decode().strip()
    mnt = tempfile.mkdtemp(dir=work)
    files, later = shape(prefix, media, first)
    try:
        run(["mkfs.exfat", "-L", "CARD", loop])
        run(["mount.exfat-fuse", loop, mnt])
        try:
            for d in folders_of(files):
                os.mkdir(mnt + d)
            for p, m, _ in files:
                shutil.copyfile(m, mnt + p)
            for p, m, dl in files:
                if dl:
                    os.remove(mnt + p)
            shutil.copyfile(later[1], mnt + later[0])
            os.sync()
        finally:
            run(["umount", mnt])
    finally:
        run(["losetup", "-d", loop])
        os.rmdir(mnt)
    return img, files + [later]


def build_ntfs(work, name, mib, prefix, media, first=0, shape=layout, ss=512):
    img = os.path.join(work, name + ".img")
    with open(img, "wb") as f:
        f.truncate(mib * MIB)
    run(["mkntfs", "-F", "-f", "-q", "-s", str(ss), "-c", "4096", "-L", "CARD", img])
    files, later = shape(prefix, media, first)
    cmds = ["mkdir\t%s\twin" % d for d in folders_of(files)]
    cmds += ["put\t%s\t%s\twin\t1623753000" % (m, p) for p, m, _ in files]
    cmds += ["rm\t%s" % p for p, m, dl in files if dl]
    cmds += ["put\t%s\t%s\twin\t1623753000" % (later[1], later[0])]
    subprocess.run([sys.executable, NTFS_EDIT, img], input="\n".join(cmds) + "\n", text=True, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return img, files + [later]


def build_mbr(work, fat, ntfs):
    img = os.path.join(work, "mbr.img")
    fsz, nsz = os.path.getsize(fat), os.path.getsize(ntfs)
    with open(img, "wb") as f:
        f.truncate(MIB + fsz + nsz + MIB)
    script = "label: dos\nstart=2048, size=%d, type=c\nstart=%d, size=%d, type=7\n" % (
        fsz // 512, 2048 + fsz // 512, nsz // 512)
    subprocess.run(["sfdisk", "-q", img], input=script, text=True, check=True, stdout=subprocess.DEVNULL)
    with open(img, "r+b") as f:
        for path, at in ((fat, MIB), (ntfs, MIB + fsz)):
            f.seek(at)
            with open(path, "rb") as g:
                f.write(g.read())
            if path == ntfs:  # the NTFS boot sector's hidden sectors: where the partition starts
                f.seek(at + 0x1C)
                f.write(struct.pack("<I", at // 512))
    return img


GPT_DATA = "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7"  # the basic data partition's type
MBR_TYPES = {"fat32": "c", "fat16": "e", "fat12": "1", "exfat": "7", "ntfs": "7"}


def build_disk(work, name, parts, table, ss=512):
    """A disk of ss-byte sectors holding the volume images parts ((file
    system, image) each, made in sectors of that size) one after the other,
    1 MiB apart: table "gpt" (a GPT of their entries), "mbr" (an MBR of
    primary partitions) or "ebr" (an MBR whose first slot holds the first
    volume and whose second is an extended partition with the others as
    logical volumes, one EBR each, in the MiB before its volume). The table
    is written by sfdisk on a loop device of ss-byte sectors. A FAT or NTFS
    boot sector gets its volume's first sector as its hidden sectors (an
    exFAT volume's offset field stays 0: "not given"). Returns the image and
    each volume's (file system, start byte, bytes)."""
    img = os.path.join(work, name + ".img")
    sizes = [os.path.getsize(p) for _, p in parts]
    starts, at = [], MIB
    for k, size in enumerate(sizes):
        if table == "ebr" and k >= 1:
            at += MIB  # the logical volume's EBR and its gap
        starts.append(at)
        at += size
    with open(img, "wb") as f:
        f.truncate(at + 2 * MIB)
    if table == "gpt":
        script = "label: gpt\n" + "".join("start=%d, size=%d, type=%s\n" % (st // ss, n // ss, GPT_DATA)
                                           for st, n in zip(starts, sizes))
    elif table == "mbr":
        script = "label: dos\n" + "".join("start=%d, size=%d, type=%s\n" % (st // ss, n // ss, MBR_TYPES[fs])
                                           for (fs, _), st, n in zip(parts, starts, sizes))
    else:
        ext = starts[1] - MIB
        script = "label: dos\nstart=%d, size=%d, type=%s\n" % (starts[0] // ss, sizes[0] // ss,
                                                                MBR_TYPES[parts[0][0]])
        script += "start=%d, size=%d, type=5\n" % (ext // ss, (at - ext) // ss)
        script += "".join("start=%d, size=%d, type=%s\n" % (st // ss, n // ss, MBR_TYPES[fs])
                          for (fs, _), st, n in zip(parts[1:], starts[1:], sizes[1:]))
    loop = subprocess.check_output(["losetup", "--sector-size", str(ss), "-f", "--show", img]).decode().strip()
    try:
        subprocess.run(["sfdisk", "-q", "--no-reread", "--no-tell-kernel", loop], input=script, text=True,
                       check=True, stdout=subprocess.DEVNULL)
    finally:
        run(["losetup", "-d", loop])
    with open(img, "r+b") as f:
        for (fs, path), st in zip(parts, starts):
            f.seek(st)
            with open(path, "rb") as g:
                data = bytearray(g.read())
            if fs != "exfat":
                data[0x1C:0x20] = struct.pack("<I", st // ss)
                if fs == "fat32":
                    bk = get(data, 50, 2)
                    data[bk * ss + 0x1C:bk * ss + 0x20] = struct.pack("<I", st // ss)
            f.write(data)
    return img, [(fs, st, n) for (fs, _), st, n in zip(parts, starts, sizes)]


# ------------------------------------------------------ what each file owns

def key_of(vol, name):
    """A file's key: its name without the first character (a deleted FAT
    entry loses it), in lower case; the volumes of a disk number their files
    apart, so the key holds whatever number the walk gives the volume."""
    return ("", name[1:].lower())


class Fat:
    def __init__(self, b, base=0):
        self.b, self.base = b, base
        bps, spc, rsv, nf, rootents, tot16, _, fat16 = struct.unpack_from("<HBHBHHBH", b, base + 11)
        tot32, fat32 = struct.unpack_from("<II", b, base + 32)
        self.bps, self.spc, self.rsv, self.nf = bps, spc, rsv, nf
        self.fatsz = fat16 or fat32
        tot = tot16 or tot32
        self.rootsecs = (rootents * 32 + bps - 1) // bps
        self.data = rsv + nf * self.fatsz + self.rootsecs
        self.clusters = (tot - self.data) // spc
        self.kind = 12 if self.clusters < 4085 else 16 if self.clusters < 65525 else 32
        self.root = struct.unpack_from("<I", b, base + 44)[0] if self.kind == 32 else 0
        self.cb = bps * spc

    def fat_off(self, copy, c):
        o = self.base + (self.rsv + copy * self.fatsz) * self.bps
        return o + (c * 4 if self.kind == 32 else c * 2 if self.kind == 16 else c * 3 // 2)

    def get(self, c, copy=0):
        o = self.fat_off(copy, c)
        if self.kind == 32:
            return struct.unpack_from("<I", self.b, o)[0] & 0x0FFFFFFF
        if self.kind == 16:
            return struct.unpack_from("<H", self.b, o)[0]
        w = struct.unpack_from("<H", self.b, o)[0]
        return w >> 4 if c & 1 else w & 0xFFF

    def eoc(self):
        return {12: 0xFF8, 16: 0xFFF8, 32: 0x0FFFFFF8}[self.kind]

    def chain(self, c):
        out = []
        while 2 <= c < self.clusters + 2 and c not in out and len(out) < 100000:
            out.append(c)
            c = self.get(c)
        return out

    def coff(self, c):
        return self.base + (self.data + (c - 2) * self.spc) * self.bps

    def walk(self, vol):
        """Every entry: dict(key, offsets (its 32-byte slots), clusters, folder, deleted, keys below)."""
        items = []

        def read_dir(chunks, parent, deleted_dir, depth):
            lfn = []
            for off, size in chunks:
                for at in range(off, off + size, 32):
                    e = self.b[at:at + 32]
                    if e[0] == 0:
                        return
                    if e[11] == 0x0F:
                        lfn.append(at)
                        continue
                    slots = lfn + [at]
                    lfn = []
                    if e[0] == 0x2E or e[11] & 0x08:
                        continue
                    name = e[0:8].decode("latin1").rstrip() + "." + e[8:11].decode("latin1").rstrip()
                    longname = self.long_name(slots[:-1])
                    deleted = e[0] == 0xE5 or deleted_dir
                    first = struct.unpack_from("<H", e, 26)[0] | (struct.unpack_from("<H", e, 20)[0] << 16 if self.kind == 32 else 0)
                    size = struct.unpack_from("<I", e, 28)[0]
                    if e[11] & 0x10:
                        clusters = [first] if deleted else self.chain(first)
                        item = dict(key=key_of(vol, (longname or name).rstrip(".")), slots=slots, clusters=clusters,
                                    folder=True, deleted=deleted, below=[], name=(longname or name).rstrip("."),
                                    first=first)
                        items.append(item)
                        if parent is not None:
                            parent["below"].append(item)
                        if depth < 8 and not deleted:
                            read_dir([(self.coff(c), self.cb) for c in clusters], item, False, depth + 1)
                        continue
                    n = (size + self.cb - 1) // self.cb
                    if deleted:
                        clusters, c = [], first
                        while len(clusters) < n and 2 <= c < self.clusters + 2:
                            if self.get(c) == 0:
                                clusters.append(c)
                            c += 1
                    else:
                        clusters = self.chain(first)[:n]
                    item = dict(key=key_of(vol, longname or name), slots=slots, clusters=clusters, folder=False,
                                deleted=deleted, below=[], name=longname or name, first=first)
                    items.append(item)
                    if parent is not None:
                        parent["below"].append(item)

        if self.kind == 32:
            read_dir([(self.coff(c), self.cb) for c in self.chain(self.root)], None, False, 0)
        else:
            read_dir([(self.base + (self.rsv + self.nf * self.fatsz) * self.bps, self.rootsecs * self.bps)], None,
                     False, 0)
        return items

    def long_name(self, slots):
        if not slots:
            return None
        s = b""
        for at in reversed(slots):
            e = self.b[at:at + 32]
            s += e[1:11] + e[14:26] + e[28:32]
        return s.decode("utf-16-le", "replace").split("\x00")[0]


class ExFat:
    def __init__(self, b, base=0):
        self.b, self.base = b, base
        self.fatoff, self.fatlen, self.heap, self.count, self.root = struct.unpack_from("<IIIII", b, base + 80)
        self.bps, self.spc = 1 << b[base + 108], 1 << b[base + 109]
        self.cb = self.bps * self.spc
        self.bitmap = None

    def coff(self, c):
        return self.base + (self.heap + (c - 2) * self.spc) * self.bps

    def fat_at(self, c):
        return self.base + self.fatoff * self.bps + c * 4

    def get(self, c):
        return struct.unpack_from("<I", self.b, self.fat_at(c))[0]

    def chain(self, c):
        out = []
        while 2 <= c < self.count + 2 and c not in out and len(out) < 100000:
            out.append(c)
            c = self.get(c)
        return out

    def walk(self, vol):
        items = []

        def read_dir(clusters, parent, deleted_dir, depth):
            data = b"".join(self.b[self.coff(c):self.coff(c) + self.cb] for c in clusters)
            offs = [self.coff(c) for c in clusters]
            i = 0
            while i + 32 <= len(data):
                t = data[i]
                if t == 0x81 and parent is None:
                    self.bitmap = struct.unpack_from("<IQ", data, i + 20)
                if t not in (0x85, 0x05):
                    i += 32
                    continue
                n = data[i + 1]
                s = data[i:i + 32 * (n + 1)]
                if len(s) < 64 or s[32] & 0x7F != 0x40:
                    i += 32
                    continue
                flags, namelen = s[33], s[35]
                first = struct.unpack_from("<I", s, 52)[0]
                size = struct.unpack_from("<Q", s, 56)[0]
                name = b"".join(s[k * 32 + 2:k * 32 + 32] for k in range(2, n + 1)).decode("utf-16-le", "replace")
                name = name[:namelen]
                deleted = t == 0x05 or deleted_dir
                slots = [offs[(i + k * 32) // self.cb] + (i + k * 32) % self.cb for k in range(n + 1)]
                nclus = max(1, (size + self.cb - 1) // self.cb)
                clusters = list(range(first, first + nclus)) if (flags & 2 or deleted) else self.chain(first)[:nclus]
                item = dict(key=key_of(vol, name), slots=slots, clusters=clusters, folder=bool(s[4] & 0x10),
                            deleted=deleted, below=[], name=name, first=first, nofat=bool(flags & 2))
                items.append(item)
                if parent is not None:
                    parent["below"].append(item)
                if item["folder"] and not deleted and depth < 8:
                    read_dir(clusters, item, False, depth + 1)
                i += 32 * (n + 1)

        read_dir(self.chain(self.root) if self.get(self.root) else [self.root], None, False, 0)
        return items


def ntfs_items(b, vol, base, size, names):
    """The NTFS records and index entries of the files and folders named (record offsets of 1 KiB)."""
    items = {}
    for name, folder, below in names:
        u = name.encode("utf-16-le")
        recs, idx = [], []
        at = base
        while True:
            at = b.find(u, at, base + size)
            if at < 0:
                break
            rec = base + (at - base) // 1024 * 1024
            if b[rec:rec + 4] == b"FILE" and own_record(b, rec, u):
                recs.append(rec)
            else:
                idx.append(at)
            at += 2
        items[name] = dict(key=key_of(vol, name), recs=sorted(set(recs)), idx=idx, folder=folder, below=below)
    return items


def own_record(b, rec, u):
    """The record holds the name in a $FILE_NAME attribute of its own."""
    a = rec + get(b, rec + 0x14, 2)
    while a + 8 <= rec + 1024 and get(b, a, 4) != 0xFFFFFFFF:
        length = get(b, a + 4, 4)
        if length < 16:
            return False
        if get(b, a, 4) == 0x30 and b[a + 8] == 0:
            v = a + get(b, a + 0x14, 2)
            if b[v + 66:v + 66 + 2 * b[v + 64]] == u:
                return True
        a += length
    return False


def safe_usa(off):
    return off % 512 < 510


# --------------------------------------------------------------- the damage

def touched_keys(item):
    keys = {item["key"]}
    for sub in item.get("below", []):
        keys |= touched_keys(sub)
    return keys


def damage_value(rng, old, width):
    mode = rng.choice(["flip", "byte", "zero", "ones", "random"])
    if mode == "flip":
        return old ^ (1 << rng.randrange(width * 8))
    if mode == "byte":
        return (old & ~0xFF) | rng.randrange(256)
    if mode == "zero":
        return 0
    if mode == "ones":
        return (1 << (width * 8)) - 1
    return rng.randrange(1 << (width * 8))


def put(b, off, width, value):
    b[off:off + width] = (value & ((1 << (width * 8)) - 1)).to_bytes(width, "little")


def get(b, off, width):
    return int.from_bytes(b[off:off + width], "little")


def damage_fat(b, rng, vol, base=0):
    fs = Fat(b, base)
    items = fs.walk(vol)
    what = rng.choice(["boot", "fat", "fat", "dirent", "dirent", "dirent"])
    if what == "boot":
        fields = [(11, 2), (13, 1), (14, 2), (16, 1), (17, 2), (19, 2), (21, 1), (22, 2), (32, 4)]
        fields += [(36, 4), (44, 4), (40, 2)] if fs.kind == 32 else [(38, 1)]
        off, w = rng.choice(fields)
        put(b, base + off, w, damage_value(rng, get(b, base + off, w), w))
        # FAT12 and FAT16 keep no backup boot sector: a field that places the
        # FATs, the root folder or the clusters is the only word on where every
        # file lies, so every file of the volume is touched (the media byte
        # and the signature byte place nothing).
        if fs.kind != 32 and off not in (21, 38):
            keys = set()
            for it in items:
                keys |= touched_keys(it)
            return "boot sector field %d (no backup)" % off, keys
        return "boot sector field %d" % off, set()
    if what == "fat":
        owned = [it for it in items if it["clusters"]]
        if owned and rng.random() < 0.7:
            it = rng.choice(owned)
            c = rng.choice(it["clusters"])
        else:
            it, c = None, rng.randrange(2, fs.clusters + 2)
        copies = rng.choice([[0], [1], [0], [1], [0, 1]])
        top = fs.clusters + 2
        v = rng.choice([0, fs.eoc() | 7, fs.eoc() - 1 if fs.kind != 32 else 0x0FFFFFF7, rng.randrange(2, top),
                        c + 1, rng.randrange(1 << fs.kind)])
        for copy in copies:
            o = fs.fat_off(copy, c)
            if fs.kind == 32:
                put(b, o, 4, (get(b, o, 4) & 0xF0000000) | (v & 0x0FFFFFFF))
            elif fs.kind == 16:
                put(b, o, 2, v)
            else:
                w = get(b, o, 2)
                w = (w & 0x000F) | ((v & 0xFFF) << 4) if c & 1 else (w & 0xF000) | (v & 0xFFF)
                put(b, o, 2, w)
        keys = set()
        for other in items:
            if c in other["clusters"]:
                keys |= touched_keys(other)
        return "FAT entry %d in copies %s set to %#x" % (c, copies, v), keys
    it = rng.choice(items)
    slot = it["slots"][-1]
    off, w = rng.choice([(0, 1), (1, 1), (7, 1), (11, 1), (13, 1), (20, 2), (22, 2), (26, 2), (28, 4), (28, 4),
                         (26, 2)])
    put(b, slot + off, w, damage_value(rng, get(b, slot + off, w), w))
    return "directory entry of %s, byte %d" % (it["key"][1], off), touched_keys(it)


def fix_exfat_boot_checksum(b):
    s = 0
    for i in range(11 * 512):
        if i in (106, 107, 112):
            continue
        s = ((s >> 1) | ((s & 1) << 31)) + b[i] & 0xFFFFFFFF
    b[11 * 512:12 * 512] = struct.pack("<I", s) * 128


def fix_set_checksum(b, at, n):
    s = 0
    for i in range(32 * (n + 1)):
        if i in (2, 3):
            continue
        s = (((s >> 1) | ((s & 1) << 15)) + b[at + i]) & 0xFFFF
    put(b, at + 2, 2, s)


def damage_exfat(b, rng, vol):
    fs = ExFat(b)
    items = fs.walk(vol)
    what = rng.choice(["boot", "fat", "bitmap", "set", "set", "set"])
    if what == "boot":
        off, w = rng.choice([(64, 8), (72, 8), (80, 4), (84, 4), (88, 4), (92, 4), (96, 4), (108, 1), (109, 1),
                             (110, 1)])
        put(b, off, w, damage_value(rng, get(b, off, w), w))
        fixed = rng.random() < 0.5
        if fixed:
            fix_exfat_boot_checksum(b)
        return "boot sector field %d%s" % (off, ", checksum fixed" if fixed else ""), set()
    if what == "fat":
        c = rng.randrange(2, fs.count + 2)
        v = rng.choice([0, 0xFFFFFFFF, 0xFFFFFFF7, rng.randrange(2, fs.count + 2), c + 1, rng.randrange(1 << 32)])
        put(b, fs.fatoff * fs.bps + c * 4, 4, v)
        keys = set()
        for it in items:
            if c in it["clusters"] and fs.get(c) != 0 or c in it["clusters"][:1] and not it["deleted"]:
                keys |= touched_keys(it)
        return "FAT entry %d set to %#x" % (c, v), keys
    if what == "bitmap" and fs.bitmap:
        first, length = fs.bitmap
        used = [c for it in items for c in it["clusters"]]
        top = min(length, (max(used) - 2) // 8 + 2) if used else length
        k = rng.randrange(top)
        at = fs.coff(first) + k
        b[at] ^= 1 << rng.randrange(8)
        keys = set()
        for it in items:
            if any(2 + k * 8 <= c < 2 + k * 8 + 8 for c in it["clusters"]):
                keys |= touched_keys(it)
        return "bitmap byte %d" % k, keys
    it = rng.choice(items)
    slot = rng.choice(it["slots"])
    off = rng.randrange(32)
    if slot == it["slots"][1] and rng.random() < 0.6:
        off, w = rng.choice([(1, 1), (3, 1), (8, 8), (20, 4), (24, 8)])
    else:
        w = 1
    put(b, slot + off, w, damage_value(rng, get(b, slot + off, w), w))
    fixed = rng.random() < 0.5
    if fixed:
        fix_set_checksum(b, it["slots"][0], len(it["slots"]) - 1)
    return "entry set of %s, entry %d byte %d%s" % (it["key"][1], it["slots"].index(slot), off,
                                                    ", checksum fixed" if fixed else ""), touched_keys(it)


def damage_ntfs(b, rng, vol, files, base=0, size=None):
    size = size or len(b) - base
    names = [(os.path.basename(p), False, []) for p, _, _ in files]
    below = {}
    for p, _, _ in files:
        for folder in ("DCIM", "100CAM", "200CAM"):
            if "/" + folder + "/" in p + "/":
                below.setdefault(folder, []).append(dict(key=key_of(vol, os.path.basename(p)), below=[]))
    names += [(f, True, below.get(f, [])) for f in ("100CAM", "200CAM")]
    items = ntfs_items(b, vol, base, size, names)
    what = rng.choice(["boot", "record", "record", "runs", "runs", "index"])
    if what == "boot":
        off, w = rng.choice([(11, 2), (13, 1), (0x28, 8), (0x30, 8), (0x38, 8), (0x40, 1), (0x44, 1)])
        put(b, base + off, w, damage_value(rng, get(b, base + off, w), w))
        return "boot sector field %d" % off, set()
    cands = [it for it in items.values() if it["recs"]]
    it = rng.choice(cands)
    rec = it["recs"][0]
    if what == "index" and it["idx"]:
        at = rng.choice(it["idx"]) - 82 + rng.randrange(82 + 16)
        while not safe_usa(at - base):
            at += 2
        b[at] ^= 1 << rng.randrange(8)
        return "index entry of %s, byte %d" % (it["key"][1], at), touched_keys(it)
    used = get(b, rec + 0x18, 4)
    if what == "runs":
        a = rec + get(b, rec + 0x14, 2)
        while a < rec + used - 8 and get(b, a, 4) not in (0x80, 0xFFFFFFFF):
            a += max(get(b, a + 4, 4), 8)
        if get(b, a, 4) == 0x80 and b[a + 8]:
            rl = a + get(b, a + 0x20, 2)
            n = 0
            while b[rl + n] and n < 64:
                h = b[rl + n]
                n += 1 + (h & 15) + (h >> 4)
            at = rl + rng.randrange(max(n, 1))
            if safe_usa(at - base):
                b[at] = damage_value(rng, b[at], 1)
                return "run list of %s, byte %d" % (it["key"][1], at - rl), touched_keys(it)
    at = rec + 0x38 + rng.randrange(max(1, used - 0x38))
    while not safe_usa(at - base):
        at += 1
    b[at] = damage_value(rng, b[at], 1)
    return "MFT record of %s, byte %d" % (it["key"][1], at - rec), touched_keys(it)


def damage_hfs(b, rng):
    off, w = rng.choice([(0x28, 4), (0x2C, 4), (0x30, 4), (0x34, 4), (0x70, 8), (0x74, 4)])
    old = int.from_bytes(b[1024 + off:1024 + off + w], "big")
    v = damage_value(rng, old, w)
    b[1024 + off:1024 + off + w] = (v & ((1 << (8 * w)) - 1)).to_bytes(w, "big")
    return "volume header field %d" % off, set()


def damage_mbr(b, rng, parts):
    """parts: the keys of each partition's files. An entry's start is the only
    word on where its volume lies (as a file's first cluster is for the file):
    its files are touched when it is damaged; its length, type and boot flag
    touch nothing, the volume's own boot sector decides those."""
    k = rng.randrange(2)
    e = 446 + 16 * k
    off, w = rng.choice([(0, 1), (4, 1), (8, 4), (12, 4), (12, 4), (8, 4)])
    put(b, e + off, w, damage_value(rng, get(b, e + off, w), w))
    return "partition entry %d field %d" % (k + 1, off), set(parts[k]) if off == 8 else set()


# ------------------------------------------- the folders' structures (new modes)
#
# The modes folder-bytes, bad-reads and dying look at a volume through its
# layout, parsed once from the undamaged image:
#   items:   every file and folder, live and deleted, each a dict with key,
#            name, folder, deleted, below (a folder's items), entry (the byte
#            ranges of the image that are the item's own entry) and data (a
#            file's data ranges; a folder's listing is not its data). A
#            pseudo item (keys instead of key) stands for a volume structure
#            some files lean on (the exFAT allocation bitmap, the NTFS
#            $Bitmap: the deleted files, whose clusters only they tell free).
#            A deleted FAT or exFAT file's data is every guess a reader may
#            make of its clusters (deleted_guesses).
#   folders: every live folder the readers walk, each a dict with path (as
#            scan_bench names it: "/" for the root, "DCIM/100CAM"; None where
#            nothing walks folders), item, listing (its byte ranges), units
#            (the listing cut into clusters, MFT records, index blocks or
#            catalog nodes) and regions (start, length, owner, label) cutting
#            the listing into what a byte there belongs to (owner None: a
#            byte there touches no file).
#
# A file is touched when its own entry, its data or an ancestor's entry in
# that ancestor's parent is hit: owner_keys(owner) gives an item with
# everything below it. What that means per file system:
#   FAT, exFAT: a file's entry is its slots in its folder (long-name slots,
#     the short entry; the exFAT entry set). Dot entries, the volume label,
#     free slots, the up-case entry and the slots past the end touch
#     nothing; the exFAT bitmap entry touches the deleted files.
#   NTFS: a file's entry is its MFT record and its index entries (one per
#     name) in its parent's index. A folder's own MFT record counts as its
#     entry (everything below it is touched), but not the headers of its
#     $INDEX_ROOT (the dot entries' like) nor the index entries in it, which
#     are its files' entries; the record's fixup words fail the whole record
#     (the folder's). In an index block the header and the end entry touch
#     nothing (the files below have MFT records of their own, which the
#     reader's pass over the MFT finds); an update sequence number or fixup
#     word that fails the block touches the files whose entries lie in it,
#     as a failed read of it does; a word of the update sequence array puts
#     its bytes at a sector's end, and touches what lies there.
#   HFS: the block scan finds files by their signatures, not through the
#     catalog: catalog nodes touch nothing; a file is touched only through
#     its own blocks. Nothing there walks folders, so no folder is said.
# A failed read (bad-reads) touches the items whose entries or data lie in
# the failed bytes, and every folder whose listing does must be said by a
# line "folder not read whole" naming it or one of its ancestors (the NTFS
# reader may not tie a failed MFT record to its folder's name: then an
# ancestor says it).

PAGE = 4096  # the kernel's page: bad-reads fails whole pages, as a read through the page cache does


def overlaps(ranges, others):
    return any(a < c + m and c < a + n for a, n in ranges for c, m in others)


def owner_keys(owner):
    if owner is None:
        return set()
    if "keys" in owner:
        return set(owner["keys"])
    return touched_keys(owner)


def split_units(ranges, size):
    return [(a + k, min(size, n - k)) for a, n in ranges for k in range(0, n, size)]


def folder_tree(items, roots, base_path=""):
    """The live folders below roots (items at the top), with their paths."""
    folders = []

    def visit(it, path):
        if it["folder"] and not it["deleted"]:
            folders.append(dict(path=path, item=it, listing=it["listing"]))
            for sub in it["below"]:
                visit(sub, path + "/" + sub["name"])

    for it in roots:
        visit(it, base_path + it["name"])
    return folders


def deleted_guesses(fs, b, it):
    """A file's clusters; a deleted file's every guess at them: the free
    clusters from its first one (the walk's), the clusters that follow its
    first one, and the chain that may still stand from it."""
    if not it["deleted"] or it["folder"] or not it["clusters"] or not 2 <= it["first"] < (1 << 28):
        return it["clusters"]
    n = len(it["clusters"])
    first = it["first"]
    guesses = list(it["clusters"]) + list(range(first, first + n)) + fs.chain(first)[:n]
    return sorted(set(guesses))


def up_to_end_mark(b, listing):
    """A FAT or exFAT folder's listing up to its end mark (an entry whose first
    byte is 0), the mark's own entry included: what its walk must read. Bytes
    past the mark list nothing, so a failed read there loses no file and
    leaves nothing to say."""
    kept = []
    for off, n in listing:
        for at in range(off, off + n, 32):
            if b[at] == 0:
                if at > off:
                    kept.append((off, at - off))
                kept.append((at, 32))
                return kept
        kept.append((off, n))
    return kept


def fat_layout(b, vol, base=0):
    fs = Fat(b, base)
    items = fs.walk(vol)
    for it in items:
        it["entry"] = [(s, 32) for s in it["slots"]]
        spans = [(fs.coff(c), fs.cb) for c in deleted_guesses(fs, b, it)]
        it["data"], it["listing"] = ([], spans) if it["folder"] else (spans, [])
    owner = {s: it for it in items for s in it["slots"]}
    if fs.kind == 32:
        root = [(fs.coff(c), fs.cb) for c in fs.chain(fs.root)]
    else:
        root = [(base + (fs.rsv + fs.nf * fs.fatsz) * fs.bps, fs.rootsecs * fs.bps)]
    inner = {id(s) for it in items for s in it["below"]}
    folders = [dict(path="/", item=None, listing=root)]
    folders += folder_tree(items, [it for it in items if id(it) not in inner])
    for f in folders:
        f["units"] = split_units(f["listing"], fs.cb)
        f["read"] = up_to_end_mark(b, f["listing"])
        f["regions"] = [(at, 32, owner.get(at), fat_slot_label(b, at, owner.get(at)))
                        for off, n in f["listing"] for at in range(off, off + n, 32)]
    return dict(items=items, folders=folders)


def fat_slot_label(b, at, owner):
    e = b[at:at + 32]
    if owner is not None:
        return "%s of %s%s" % ("long-name slot" if e[11] == 0x0F else "entry", owner["name"],
                               " (deleted)" if owner["deleted"] else "")
    if e[0] == 0:
        return "free slot"
    if e[0] == 0x2E:
        return "dot entry" if e[1] == 0x20 else "dot-dot entry"
    if e[11] & 0x08 and e[11] != 0x0F:
        return "volume label"
    return "unowned slot (first byte %#x)" % e[0]


def exfat_layout(b, vol, base=0):
    fs = ExFat(b, base)
    items = fs.walk(vol)
    for it in items:
        spans = [(fs.coff(c), fs.cb) for c in deleted_guesses(fs, b, it)]
        it["entry"] = [(s, 32) for s in it["slots"]]
        it["data"], it["listing"] = ([], spans) if it["folder"] else (spans, [])
    owner = {s: it for it in items for s in it["slots"]}
    rootc = fs.chain(fs.root) if fs.get(fs.root) else [fs.root]
    root = [(fs.coff(c), fs.cb) for c in rootc]
    # The allocation bitmap's entry and clusters: the deleted files lean on them.
    deleted = set()
    for it in items:
        if it["deleted"]:
            deleted |= touched_keys(it)
    for off, n in root:
        for at in range(off, off + n, 32):
            if b[at] == 0x81:
                first, length = struct.unpack_from("<IQ", b, at + 20)
                nclus = (length + fs.cb - 1) // fs.cb
                bm = dict(keys=deleted, name="the allocation bitmap", entry=[(at, 32)],
                          data=[(fs.coff(c), fs.cb) for c in range(first, first + nclus)], folder=False,
                          deleted=False, below=[])
                owner[at] = bm
                items.append(bm)
    inner = {id(s) for it in items for s in it["below"]}
    folders = [dict(path="/", item=None, listing=root)]
    folders += folder_tree([it for it in items if "key" in it], [it for it in items if "key" in it and id(it)
                                                                  not in inner])
    labels = {0x00: "free slot", 0x81: "bitmap entry", 0x82: "up-case table entry", 0x83: "volume label entry",
              0xA0: "volume GUID entry"}
    for f in folders:
        f["units"] = split_units(f["listing"], fs.cb)
        f["read"] = up_to_end_mark(b, f["listing"])
        f["regions"] = []
        for off, n in f["listing"]:
            for at in range(off, off + n, 32):
                o = owner.get(at)
                if o is not None and "key" in o:
                    label = "entry %d of %s%s" % (o["slots"].index(at), o["name"],
                                                  " (deleted)" if o["deleted"] else "")
                else:
                    label = labels.get(b[at], "unowned slot (type %#x)" % b[at])
                f["regions"].append((at, 32, o, label))
    return dict(items=items, folders=folders)


class Ntfs:
    """The MFT records, folders and index blocks of an NTFS volume. Reads
    the undamaged image; every field is bounded by the record or block it
    lies in."""

    def __init__(self, b, base=0):
        self.b, self.base = b, base
        bps, spc = get(b, base + 11, 2), b[base + 13]
        self.cb = bps * spc
        v = b[base + 0x40]
        self.rsize = self.cb * v if v < 128 else 1 << (256 - v)
        v = b[base + 0x44]
        self.isize = self.cb * v if v < 128 else 1 << (256 - v)
        mft = base + get(b, base + 0x30, 8) * self.cb
        self.mft = [(mft, 16 * self.rsize)]
        rec0 = self.fixed(mft, self.rsize)
        for t, a in self.attrs(rec0):
            if t == 0x80 and rec0[a + 8] and rec0[a + 9] == 0:
                self.mft = [(base + lcn * self.cb, n * self.cb) for lcn, n in self.runs(rec0, a)]
                break

    def fixed(self, off, size):
        """A copy of the record or index block at off with its fixups applied."""
        r = bytearray(self.b[off:off + size])
        usa, count = get(r, 4, 2), get(r, 6, 2)
        for i in range(1, count):
            at = i * 512 - 2
            if at + 2 <= size and usa + 2 * i + 2 <= size:
                r[at:at + 2] = r[usa + 2 * i:usa + 2 * i + 2]
        return r

    def attrs(self, r):
        a = get(r, 0x14, 2)
        out = []
        while 16 <= a and a + 16 <= len(r) and get(r, a, 4) != 0xFFFFFFFF and len(out) < 64:
            n = get(r, a + 4, 4)
            if n < 16 or a + n > len(r):
                break
            out.append((get(r, a, 4), a))
            a += n
        return out

    def attr_name(self, r, a):
        n, at = r[a + 9], get(r, a + 10, 2)
        return bytes(r[a + at:a + at + 2 * n]).decode("utf-16-le", "replace")

    def runs(self, r, a):
        out, lcn = [], 0
        at, end = a + get(r, a + 0x20, 2), a + get(r, a + 4, 4)
        while at < end and r[at] and len(out) < 4096:
            h = r[at]
            nl, no = h & 15, h >> 4
            count = int.from_bytes(r[at + 1:at + 1 + nl], "little")
            if no:
                lcn += int.from_bytes(r[at + 1 + nl:at + 1 + nl + no], "little", signed=True)
                out.append((lcn, count))
            at += 1 + nl + no
        return out

    def record_offset(self, n):
        k = n * self.rsize
        for off, size in self.mft:
            if k < size:
                return off + k
            k -= size
        return None

    def walk(self, vol):
        """Items of the records reached from the root folder (record 5),
        by number; pseudo items for $Bitmap."""
        recs = {}
        total = sum(n for _, n in self.mft) // self.rsize
        for n in range(min(total, 1 << 20)):
            off = self.record_offset(n)
            if off is None or self.b[off:off + 4] != b"FILE":
                continue
            r = self.fixed(off, self.rsize)
            if get(r, 0x20, 8) & 0xFFFFFFFFFFFF:
                continue  # an extension record
            flags = get(r, 0x16, 2)
            it = dict(n=n, rec=r, off=off, folder=bool(flags & 2), deleted=not flags & 1, below=[],
                      entry=[(off, self.rsize)], data=[], listing=[(off, self.rsize)], names=[])
            for t, a in self.attrs(r):
                if t == 0x30 and r[a + 8] == 0:
                    v = a + get(r, a + 0x14, 2)
                    ln = r[v + 64]
                    it["names"].append((r[v + 65], bytes(r[v + 66:v + 66 + 2 * ln]).decode("utf-16-le", "replace"),
                                        get(r, v, 6)))
                elif t == 0x80 and r[a + 8] and r[a + 9] == 0:
                    it["data"] += [(self.base + lcn * self.cb, c * self.cb) for lcn, c in self.runs(r, a)]
                elif t == 0xA0 and r[a + 8] and self.attr_name(r, a) == "$I30":
                    for lcn, c in self.runs(r, a):
                        it["listing"] += split_units([(self.base + lcn * self.cb, c * self.cb)], self.isize)
            if not it["names"] and n != 5:
                continue
            win = [x for x in it["names"] if x[0] != 2] or it["names"] or [(1, ".", 5)]
            it["name"], it["parent"] = win[0][1], win[0][2]
            it["key"] = key_of(vol, it["name"])
            recs[n] = it
        items = []

        def adopt(it, depth):
            items.append(it)
            if depth > 8:
                return
            for n, sub in recs.items():
                if n >= 16 and n != it["n"] and sub["parent"] == it["n"] and it["folder"]:
                    it["below"].append(sub)
                    adopt(sub, depth + 1)

        root = recs.get(5)
        if root is None:
            return None, [], recs
        adopt(root, 0)
        for it in items:
            if not it["folder"]:
                it["listing"] = []
        deleted = set()
        for it in items:
            if it["deleted"]:
                deleted |= touched_keys(it)
        if 6 in recs:  # $Bitmap: which clusters are free, which a deleted file's recovery asks
            bm = recs[6]
            items.append(dict(keys=deleted, name="$Bitmap", entry=bm["entry"], data=bm["data"], folder=False,
                              deleted=False, below=[]))
        return root, items, recs

    def index_entries(self, r, at, end, recs):
        """(offset in r, length, item or None) of each index entry from at to the end entry."""
        out = []
        while at + 16 <= end and len(out) < 1024:
            ref, n, flags = get(r, at, 6), get(r, at + 8, 2), get(r, at + 12, 4)
            if n < 16 or at + n > end:
                break
            last = flags & 2
            o = None if last else recs.get(ref)
            out.append((at, n, o if o is not None and o["n"] >= 16 else None))
            if last:
                break
            at += n
        return out


def ntfs_layout(b, vol, base=0):
    fs = Ntfs(b, base)
    root, items, recs = fs.walk(vol)
    folders = []
    for it in items:
        if "key" not in it or not it["folder"] or it["deleted"]:
            continue
        path = "/" if it is root else None
        folders.append(dict(path=path, item=it, listing=it["listing"], units=list(it["listing"]), regions=[]))
    # The paths: from the root down.
    by_item = {id(f["item"]): f for f in folders}

    def name_paths(it, path):
        for sub in it["below"]:
            if id(sub) in by_item:
                p = sub["name"] if path == "/" else path + "/" + sub["name"]
                by_item[id(sub)]["path"] = p
                name_paths(sub, p)

    name_paths(root, "/")
    for f in folders:
        it = f["item"]
        f["regions"] = ntfs_record_regions(fs, it, recs) + ntfs_block_regions(fs, it, recs)
    # The index entries are their files' entries too.
    for f in folders:
        for start, n, o, label in f["regions"]:
            if o is not None and "key" in o and label.startswith("index entry"):
                o["entry"].append((start, n))
    return dict(items=items, folders=[f for f in folders if f["path"] is not None])


def cut_regions(off, size, inner, overrides):
    """Regions of the size bytes at off: inner gives (start in them, length,
    owner, label), overrides gives (owner, label) by image offset; runs of
    bytes with one owner and label make one region."""
    cell = [(None, "unparsed")] * size
    for s, n, o, label in inner:
        for k in range(max(0, s), min(size, s + n)):
            cell[k] = (o, label)
    for a, ol in overrides.items():
        if off <= a < off + size:
            cell[a - off] = ol
    regions, k = [], 0
    while k < size:
        j = k + 1
        while j < size and cell[j][0] is cell[k][0] and cell[j][1] == cell[k][1]:
            j += 1
        regions.append((off + k, j - k, cell[k][0], cell[k][1]))
        k = j
    return regions


def fixup_overrides(fs, r, off, size, inner, whole, label):
    """The fixup words and the update sequence number fail the whole record or
    block (whole); a word of the update sequence array lands on its sector's
    end and belongs to what lies there."""
    usa, count = get(r, 4, 2), get(r, 6, 2)
    at = {}
    for s, n, o, lab in inner:
        for k in range(max(0, s), min(size, s + n)):
            at[k] = (o, lab)
    over = {off + usa: (whole, label), off + usa + 1: (whole, label)}
    for i in range(1, count):
        end = i * 512 - 2
        if end + 2 > size or usa + 2 * i + 2 > size:
            break
        for k in (0, 1):
            over[off + end + k] = (whole, label)
            o, lab = at.get(end + k, (None, "?"))
            over[off + usa + 2 * i + k] = (o, "update sequence word (lands on: %s)" % lab)
    return over


def ntfs_record_regions(fs, it, recs):
    """A folder's own MFT record, cut as the top of this section says."""
    r, off, size = it["rec"], it["off"], fs.rsize
    first = get(r, 0x14, 2)
    inner = [(0, first, it, "record header")]
    end = first
    for t, a in fs.attrs(r):
        n = get(r, a + 4, 4)
        end = a + n
        if t == 0x90 and fs.attr_name(r, a) == "$I30":
            node = a + get(r, a + 0x14, 2) + 16
            eat = node + get(r, node, 4)
            top = min(a + n, node + get(r, node + 4, 4))
            inner.append((a, eat - a, None, "index root header"))
            at = eat
            for e, en, o in fs.index_entries(r, eat, top, recs):
                inner.append((e, en, o, "index entry of %s" % o["name"] if o else "index entry (no file's)"))
                at = e + en
            inner.append((at, a + n - at, None, "index root's end"))
        else:
            inner.append((a, n, it, "attribute %#x" % t))
    inner.append((end, 8, it, "end of attributes"))
    inner.append((end + 8, size - end - 8, None, "record's slack"))
    over = fixup_overrides(fs, r, off, size, inner, it, "fixup word of the record")
    return cut_regions(off, size, inner, over)


def ntfs_block_regions(fs, it, recs):
    regions = []
    for off, size in it["listing"][1:]:
        if fs.b[off:off + 4] != b"INDX":
            regions.append((off, size, None, "index block not in use"))
            continue
        r = fs.fixed(off, size)
        node = 0x18
        eat = node + get(r, node, 4)
        top = min(size, node + get(r, node + 4, 4))
        entries = fs.index_entries(r, eat, top, recs)
        keys = set()
        for _, _, o in entries:
            keys |= owner_keys(o)
        inner = [(0, eat, None, "index block header")]
        at = eat
        for e, en, o in entries:
            inner.append((e, en, o, "index entry of %s" % o["name"] if o else "index entry (no file's)"))
            at = e + en
        inner.append((at, size - at, None, "index block's end"))
        whole = dict(keys=keys, name="index block")
        over = fixup_overrides(fs, r, off, size, inner, whole, "fixup word of an index block")
        regions += cut_regions(off, size, inner, over)
    return regions


def hfs_layout(b, ref, refdir):
    """The catalog's nodes (touching nothing) and every copy of each file of the reference save."""
    vh = 1024
    bs = int.from_bytes(b[vh + 0x28:vh + 0x2C], "big")
    fork = vh + 0x110
    ext = []
    for k in range(8):
        s = int.from_bytes(b[fork + 16 + 8 * k:fork + 20 + 8 * k], "big")
        n = int.from_bytes(b[fork + 20 + 8 * k:fork + 24 + 8 * k], "big")
        if n:
            ext.append((s * bs, n * bs))
    node = int.from_bytes(b[ext[0][0] + 32:ext[0][0] + 34], "big") if ext else 4096
    units = [u for u in split_units(ext, node or 4096) if any(b[u[0]:u[0] + u[1]])]
    catalog = dict(path=None, item=None, listing=ext, units=units,
                   regions=[(a, n, None, "catalog node %d" % ((a - ext[0][0]) // node)) for a, n in units])
    items = []
    seen = {}
    for rel, (size, h) in sorted(ref["files"].items()):
        if h in seen:
            continue
        with open(os.path.join(refdir, rel), "rb") as f:
            head = f.read(4096)
        at = b.find(head)
        copies = []
        while at >= 0 and len(copies) < 10000:
            if at % 512 == 0:
                copies.append(at)
            at = b.find(head, at + 1)
        seen[h] = True
        for k, at in enumerate(copies):
            items.append(dict(key=("hfs", h, k), hash=h, name=rel, folder=False, deleted=False, below=[],
                              entry=[], data=[(at, size)]))
    return dict(items=items, folders=[catalog])


# ---------------------------------------------------- the new modes' damage

def damage_folder_bytes(b, rng, lay):
    """Any byte of a folder's listing: one byte, a burst of bytes in one unit,
    or a whole unit (cluster, MFT record, index block, catalog node) wiped."""
    folders = [f for f in lay["folders"] if f["regions"]]
    f = rng.choice(folders)
    how = rng.choice(["byte", "byte", "byte", "burst", "unit"])
    name = f["path"] if f["path"] is not None else "the catalog"
    if how == "unit":
        off, n = rng.choice(f["units"])
        fill = rng.choice(["zeros", "ones", "random"])
        b[off:off + n] = bytes(n) if fill == "zeros" else b"\xff" * n if fill == "ones" else rng.randbytes(n)
        hit = [(off, n)]
        what = "folder %s: %d bytes at %d wiped (%s)" % (name, n, off, fill)
    else:
        # What a byte may hit: a file's entry, a structure of no file's
        # (dot entries, headers, the label), free room, or the folder's
        # first entry (set): each its share, where the folder has one.
        owned = [r for r in f["regions"] if r[2] is not None]
        unowned = [r for r in f["regions"] if r[2] is None and any(b[r[0]:r[0] + r[1]])]
        free = [r for r in f["regions"] if r[2] is None and not any(b[r[0]:r[0] + r[1]])]
        first = [r for r in owned if r[2] is owned[0][2]] if owned else []
        kinds = [(k, w) for k, w in ((owned, 0.4), (unowned, 0.3), (free, 0.15), (first, 0.15)) if k]
        pool = rng.choices([k for k, _ in kinds], [w for _, w in kinds])[0]
        start, n, _, label = rng.choice(pool)
        at = start if rng.random() < 0.3 else start + rng.randrange(n)
        if how == "byte":
            b[at] = damage_value(rng, b[at], 1)
            hit = [(at, 1)]
            what = "folder %s: %s, byte %d" % (name, label, at - start)
        else:
            uoff, un = next(((u, m) for u, m in f["units"] if u <= at < u + m), (at, 1))
            k = min(rng.randint(2, 16), uoff + un - at)
            b[at:at + k] = rng.randbytes(k)
            hit = [(at, k)]
            what = "folder %s: %s, %d bytes from byte %d" % (name, label, k, at - start)
    touched = set()
    for start, n, owner, _ in f["regions"]:
        if overlaps([(start, n)], hit):
            touched |= owner_keys(owner)
    return what, touched


def page_span(off, n, unit=PAGE):
    a = off // unit * unit
    return a, (off + n + unit - 1) // unit * unit - a


def pick_bad_reads(rng, lay, volume, sector=None):
    """Bad ranges over a folder's listing, over a file's data, or both. The
    touched keys, the ranges and the folders that must be said. The ranges
    are whole 4 KiB pages, as the page cache fails them; with sector (the
    bytes of a sector, read through a loop device), one to four sectors of a
    folder's unit and one to eight of a file's data, as a medium's bad
    sectors lie, for its page cache to fail whole pages around them."""
    choice = rng.choice(["folder", "folder", "data", "folder and data"])
    fails, what = [], []
    if "folder" in choice:
        f = rng.choice([f for f in lay["folders"] if f["units"]])
        off, n = rng.choice(f["units"])
        if sector:
            k = rng.randint(1, 4)
            at = off + rng.randrange(max(1, n // sector)) * sector
            a, n = page_span(at, min(k * sector, off + n - at), sector)
        else:
            if n > PAGE and rng.random() < 0.5:
                off += rng.randrange(n // PAGE) * PAGE
                n = PAGE
            a, n = page_span(off, n)
        fails.append((a, n))
        what.append("folder %s: bytes %d-%d" % (f["path"] or "catalog", a, a + n))
    if "data" in choice:
        files = [it for it in lay["items"] if it["data"] and "key" in it]
        it = rng.choice(files)
        start, size = rng.choice(it["data"])
        at = start + rng.randrange(max(1, size))
        a, n = page_span(at, rng.randint(1, 8) * sector, sector) if sector else \
            page_span(at, rng.randint(1, 4) * PAGE)
        fails.append((a, n))
        what.append("data of %s: bytes %d-%d" % (it["name"], a, a + n))
    touched = set()
    for it in lay["items"]:
        if overlaps(it["entry"] + it["data"], fails):
            touched |= owner_keys(it)
    say = sorted({(volume, f["path"]) for f in lay["folders"] if f["path"] is not None and
                  overlaps(f.get("read", f["listing"]), fails)})
    if "folder" not in choice and say:
        what.append("the failed sectors hold a cluster of %s too" % ", ".join(p for _, p in say))
    return "; ".join(what), touched, fails, say


def said(lines, volume, path):
    """Whether a "folder not read whole" line names path or one of its ancestors."""
    for v, p in lines:
        if v != volume:
            continue
        if p == "/" or p == path or path.startswith(p.rstrip("/") + "/"):
            return True
    return False

# --------------------------------------- the structures that place the files
#
# The mode structures fails reads (whole sectors of the volume or disk: 512
# or 4096 bytes) over what places every file rather than over a folder or a
# file: boot sectors and their backups, reserved sectors, FAT copies and
# single FAT sectors, the exFAT allocation bitmap and up-case table, MFT
# records 0 to 3 and the MFT mirror, the partition map (the MBR, each EBR of
# the chain, GPT headers and entries in either copy or both, a GPT disk's
# protective MBR) and the first sectors of the source and of each volume
# (sector 0, the first 4 KiB; on a disk of 4096-byte sectors sector 0 and the
# first 8 KiB). What is lost follows from units: a unit is one piece of
# knowledge the volume keeps in one or more copies (a FAT sector in each FAT
# copy, the boot sector and its backup, MFT record 0 and its mirror's copy, a
# GPT header or entries sector and its backup); it is lost only when a read
# fails in every copy, and then the files it places are touched (a FAT
# sector: the files and folders whose chains or guessed clusters have their
# entries there, with everything below such a folder; a boot sector, the
# MBR, a GPT header in both copies, MFT record 0 in both copies: every file of
# the volume or disk; an EBR: the logical volumes from it on; the allocation
# bitmap: the deleted files, whose clusters only it tells free). Structures
# kept in no copy that place no file (reserved sectors, MFT records 1 to 3,
# the up-case table, an extended boot sector of exFAT, a GPT disk's
# protective MBR) touch nothing. A medium that answers every other read never
# stopped responding: the run must end with exit 0.
#
# What must be said: a unit of the partition map lost in every copy (the MBR,
# an EBR, both GPT headers, a GPT entries sector in both copies) by a line
# MAP_UNREAD_LINE; a volume whose boot sector is lost in every copy (a FAT12
# or FAT16 boot sector, which has no backup; a FAT32, exFAT or NTFS boot
# sector with its backup) by a line FS_UNREAD_LINE naming the volume, but
# where the map was lost too (its line then tells that volumes may be
# missing).
# A map line where no sector of the map nor sector 0 failed is said falsely
# (where only one copy of a GPT structure or the protective MBR failed, the
# map was read from the other, and a line is neither asked for nor wrong).

SECTOR = 512  # a sector where no other size is said


def sectors_of(off, n, ss=SECTOR):
    """The sectors (of ss bytes) that hold bytes off..off+n."""
    return range(off // ss, (off + n + ss - 1) // ss)


def all_keys(lay):
    keys = set()
    for it in lay["items"]:
        keys |= owner_keys(it)
    return keys


def fat_entry_units(fat_sectors, entry_span, owners, label, ss=SECTOR):
    """One unit a FAT sector: copies (one range each copy of the FAT), the keys
    of the owners whose clusters have an entry in it. fat_sectors: the first
    byte of each copy and its sectors; entry_span(c): the entry's (offset in
    the FAT, width); owners: (clusters, keys)."""
    starts, count = fat_sectors
    keys = {}
    for clusters, ks in owners:
        for c in clusters:
            o, w = entry_span(c)
            for k in range(o // ss, (o + w - 1) // ss + 1):
                keys.setdefault(k, set()).update(ks)
    return [dict(label="%s sector %d" % (label, k), copies=[(s + k * ss, ss) for s in starts],
                 keys=keys.get(k, set())) for k in range(count)]


def fat_structures(b, base, lay, name, volume):
    """Units and failure candidates ((class, label, ranges)) of a FAT volume."""
    fs = Fat(b, base)
    ss = fs.bps
    every = all_keys(lay)
    units, cands = [], []
    boot = [(base, ss)]
    bk = get(b, base + 50, 2) if fs.kind == 32 else 0
    if 0 < bk < fs.rsv:
        boot.append((base + bk * ss, ss))
    units.append(dict(label="%s boot sector" % name, copies=boot, keys=every, fs=volume))
    cands.append(("boot sector", "%s boot sector" % name, [boot[0]]))
    if len(boot) > 1:
        cands.append(("backup boot sector", "%s backup boot sector (sector %d)" % (name, bk), [boot[1]]))
        cands.append(("boot sector and its backup", "%s boot sector and its backup" % name, boot))
    spare = [k for k in range(1, fs.rsv) if k != bk]
    for k in spare:
        cands.append(("one reserved sector", "%s reserved sector %d" % (name, k), [(base + k * ss, ss)]))
    if spare:
        cands.append(("every reserved sector but the boot sectors", "%s reserved sectors %d-%d but %d" % (
            name, spare[0], spare[-1], bk), [(base + k * ss, ss) for k in spare]))

    def span(c):
        return (c * 4, 4) if fs.kind == 32 else (c * 2, 2) if fs.kind == 16 else (c * 3 // 2, 2)

    owners = []
    for it in lay["items"]:
        if "key" not in it or not it.get("clusters"):
            continue
        cl = it["clusters"]
        if it["deleted"] and not it["folder"]:
            g = deleted_guesses(fs, b, it)
            cl = range(min(g), max(g) + 1)
        owners.append((cl, owner_keys(it)))
    if fs.kind == 32:
        owners.append((fs.chain(fs.root), every))
    first = [base + (fs.rsv + cp * fs.fatsz) * fs.bps for cp in range(fs.nf)]
    fat = fat_entry_units((first, fs.fatsz), span, owners, "%s FAT" % name, ss)
    units += fat
    used = [u for u in fat if u["keys"]]
    for cp in range(fs.nf):
        cands.append(("a whole FAT copy", "%s FAT copy %d whole" % (name, cp + 1), [(first[cp], fs.fatsz * fs.bps)]))
    for u in fat:
        weight = "used" if u["keys"] else "unused"
        for cp in range(fs.nf):
            cands.append(("one FAT sector in one copy (%s)" % weight, "%s copy %d" % (u["label"], cp + 1),
                          [u["copies"][cp]]))
        if fs.nf > 1:
            cands.append(("one FAT sector in every copy (%s)" % weight, "%s in every copy" % u["label"],
                          u["copies"]))
    if fs.nf > 1 and used:
        # The first copy unreadable in one sector, the second in another.
        cands.append(("FAT copies each failing elsewhere", "%s copy 1 whole, copy 2 sector 0" % name,
                      [(first[0], fs.fatsz * fs.bps), (first[1], ss)]))
    return units, cands


def exfat_structures(b, base, lay, name, volume):
    fs = ExFat(b, base)
    ss = fs.bps
    every = all_keys(lay)
    units, cands = [], []
    main, backup = (base, 12 * ss), (base + 12 * ss, 12 * ss)
    # The boot sector (main or backup) tells where everything lies; the rest
    # of its region is what the region's checksum covers.
    units.append(dict(label="%s boot sector" % name, copies=[(base, ss), (base + 12 * ss, ss)], keys=every,
                      fs=volume))
    units.append(dict(label="%s boot region" % name, copies=[main, backup], keys=every))
    cands.append(("boot sector", "%s boot sector" % name, [(base, ss)]))
    cands.append(("backup boot sector", "%s backup boot sector (sector 12)" % name, [(base + 12 * ss, ss)]))
    cands.append(("boot sector and its backup", "%s boot sector and its backup" % name,
                  [(base, ss), (base + 12 * ss, ss)]))
    cands.append(("boot region", "%s main boot region (sectors 0-11)" % name, [main]))
    cands.append(("boot region", "%s backup boot region (sectors 12-23)" % name, [backup]))
    for k in range(1, 12):
        cands.append(("one sector of the boot region but the boot sector",
                      "%s boot region sector %d" % (name, k), [(base + k * ss, ss)]))
    nfats = b[base + 110] or 1
    first = [fs.fat_at(0) + cp * fs.fatlen * fs.bps for cp in range(nfats)]
    owners = []
    deleted = set()
    for it in lay["items"]:
        if "key" not in it or not it.get("clusters"):
            continue
        if it["deleted"]:
            deleted |= owner_keys(it)
        if it.get("nofat") and not it["deleted"]:
            continue  # a contiguous file: the FAT is not asked
        owners.append((it["clusters"], owner_keys(it)))
    rootc = fs.chain(fs.root) if fs.get(fs.root) else [fs.root]
    owners.append((rootc, every))
    bitmap = upcase = None
    for at in range(fs.coff(rootc[0]), fs.coff(rootc[0]) + fs.cb, 32):
        t = b[at]
        if t in (0x81, 0x82):
            c, n = struct.unpack_from("<IQ", b, at + 20)
            cl = list(range(c, c + max(1, (n + fs.cb - 1) // fs.cb)))
            rng_ = [(fs.coff(x), fs.cb) for x in cl]
            if t == 0x81 and bitmap is None:
                bitmap = (cl, n, rng_)
                owners.append((cl, deleted))
            elif t == 0x82 and upcase is None:
                upcase = (cl, n, rng_)
        if t == 0:
            break
    fat = fat_entry_units((first, fs.fatlen), lambda c: (c * 4, 4), owners, "%s FAT" % name, ss)
    units += fat
    for cp in range(nfats):
        cands.append(("a whole FAT copy", "%s FAT copy %d whole" % (name, cp + 1),
                      [(first[cp], fs.fatlen * fs.bps)]))
    for u in fat:
        weight = "used" if u["keys"] else "unused"
        for cp in range(nfats):
            cands.append(("one FAT sector in one copy (%s)" % weight, "%s%s" % (
                u["label"], " copy %d" % (cp + 1) if nfats > 1 else ""), [u["copies"][cp]]))
    if bitmap:
        cl, n, ranges = bitmap
        at = ranges[0][0]
        units.append(dict(label="%s allocation bitmap" % name, copies=[(at, n)], keys=deleted))
        cands.append(("the allocation bitmap", "%s allocation bitmap whole" % name, [(at, n)]))
        for k in sectors_of(at, n, ss):
            cands.append(("one sector of the allocation bitmap", "%s allocation bitmap sector %d" % (
                name, k - at // ss), [(k * ss, ss)]))
    if upcase:
        cl, n, ranges = upcase
        at = ranges[0][0]
        cands.append(("the up-case table", "%s up-case table whole" % name, [(at, n)]))
        for k in sectors_of(at, n, ss):
            cands.append(("one sector of the up-case table", "%s up-case table sector %d" % (
                name, k - at // ss), [(k * ss, ss)]))
    return units, cands


def ntfs_structures(b, base, lay, name, volume):
    fs = Ntfs(b, base)
    ss = get(b, base + 11, 2)
    every = all_keys(lay)
    units, cands = [], []
    total = get(b, base + 0x28, 8)
    backup = (base + total * ss, ss)
    units.append(dict(label="%s boot sector" % name, copies=[(base, ss), backup], keys=every, fs=volume))
    cands.append(("boot sector", "%s boot sector" % name, [(base, ss)]))
    cands.append(("backup boot sector", "%s backup boot sector (sector %d)" % (name, total), [backup]))
    cands.append(("boot sector and its backup", "%s boot sector and its backup" % name, [(base, ss), backup]))
    if ss < 8192:  # $Boot is 8 KiB
        cands.append(("the rest of $Boot", "%s $Boot sectors 1-%d" % (name, 8192 // ss - 1),
                      [(base + ss, 8192 - ss)]))
    mirr = base + get(b, base + 0x38, 8) * fs.cb
    for i in range(4):
        rec = fs.record_offset(i)
        copy = (mirr + i * fs.rsize, fs.rsize)
        units.append(dict(label="%s MFT record %d" % (name, i), copies=[(rec, fs.rsize), copy],
                          keys=every if i == 0 else set()))
        cands.append(("one MFT record of 0-3", "%s MFT record %d" % (name, i), [(rec, fs.rsize)]))
        for k in range(fs.rsize // ss):
            cands.append(("one sector of MFT records 0-3", "%s MFT record %d sector %d" % (name, i, k),
                          [(rec + k * ss, ss)]))
        cands.append(("one record of the MFT mirror", "%s MFT mirror record %d" % (name, i), [copy]))
    cands.append(("MFT records 0-3", "%s MFT records 0-3" % name, [(fs.record_offset(0), 4 * fs.rsize)]))
    cands.append(("the MFT mirror", "%s MFT mirror whole" % name, [(mirr, 4 * fs.rsize)]))
    cands.append(("MFT record 0 and its mirror copy", "%s MFT record 0 and its mirror copy" % name,
                  [(fs.record_offset(0), fs.rsize), (mirr, fs.rsize)]))
    return units, cands


def table_structures(b, table, vols, ss=SECTOR):
    """The partition map's units and candidates, of a disk of ss-byte
    sectors. vols: each volume's (keys, start byte). A unit of the map has
    map set: lost in every copy, it must be said."""
    every = set()
    for keys, _ in vols:
        every |= keys
    units, cands = [], []
    if table in ("mbr", "ebr"):
        units.append(dict(label="MBR", copies=[(0, ss)], keys=every, map=True))
        cands.append(("the MBR", "MBR (sector 0)", [(0, ss)]))
    if table == "ebr":
        ext = next(get(b, 446 + 16 * k + 8, 4) for k in range(4) if b[446 + 16 * k + 4] in (5, 0x0F, 0x85))
        at, k = ext, 0
        logicals = vols[1:]
        while at and k < len(logicals):
            keys = set()
            for ks, _ in logicals[k:]:
                keys |= ks
            units.append(dict(label="EBR %d" % (k + 1), copies=[(at * ss, ss)], keys=keys, map=True))
            which = "the first EBR" if k == 0 else "a later EBR"
            cands.append(("an EBR (%s)" % which, "EBR %d (sector %d)" % (k + 1, at), [(at * ss, ss)]))
            link = get(b, at * ss + 446 + 16 + 8, 4)
            at, k = (ext + link if link else 0), k + 1
    if table == "gpt":
        # The protective MBR places nothing: the GPT header is looked for
        # whether it reads or not.
        units.append(dict(label="protective MBR", copies=[(0, ss)], keys=set(), map_aside=True))
        cands.append(("the protective MBR", "protective MBR (sector 0)", [(0, ss)]))
        alt, entries = get(b, ss + 32, 8), get(b, ss + 72, 8)
        count, esize = get(b, ss + 80, 4), get(b, ss + 84, 4)
        alt_entries = get(b, alt * ss + 72, 8)
        head = [(ss, ss), (alt * ss, ss)]
        units.append(dict(label="GPT header", copies=head, keys=every, map=True))
        cands.append(("a GPT header", "primary GPT header (sector 1)", [head[0]]))
        cands.append(("a GPT header", "backup GPT header (sector %d)" % alt, [head[1]]))
        cands.append(("both GPT headers", "both GPT headers", head))
        nsec = count * esize // ss
        for k in range(nsec):
            keys = set()
            for ks, start in vols:
                e = next(x for x in range(count) if get(b, entries * ss + x * esize + 32, 8) == start // ss)
                if e * esize // ss == k:
                    keys |= ks
            copies = [((entries + k) * ss, ss), ((alt_entries + k) * ss, ss)]
            units.append(dict(label="GPT entries sector %d" % k, copies=copies, keys=keys, map=True))
            weight = "used" if keys else "unused"
            cands.append(("one GPT entries sector in one copy (%s)" % weight, "primary GPT entries sector %d" % k,
                          [copies[0]]))
            cands.append(("one GPT entries sector in one copy (%s)" % weight, "backup GPT entries sector %d" % k,
                          [copies[1]]))
            cands.append(("one GPT entries sector in both copies (%s)" % weight,
                          "GPT entries sector %d in both copies" % k, copies))
        cands.append(("the GPT entries", "primary GPT entries whole", [(entries * ss, nsec * ss)]))
        cands.append(("the GPT entries", "backup GPT entries whole", [(alt_entries * ss, nsec * ss)]))
        cands.append(("a GPT header and its entries", "primary GPT header and entries",
                      [head[0], (entries * ss, nsec * ss)]))
        cands.append(("a GPT header and its entries", "backup GPT header and entries",
                      [(alt_entries * ss, nsec * ss), head[1]]))
        cands.append(("both GPT headers and entries", "both GPT headers and entries",
                      [head[0], (entries * ss, nsec * ss), (alt_entries * ss, nsec * ss), head[1]]))
    return units, cands


def structures(kind, b, v, layouts):
    """Units and candidates of a volume or disk, by volume: {volume number (1
    up, 0 for the disk's partition map and the source's first sectors):
    (units, candidates)}."""
    out = {}
    ss = v.get("ss", SECTOR)
    head = 4096 if ss < 4096 else 2 * ss
    first = [("the source's first sectors", "sector 0 of the source", [(0, ss)]),
             ("the source's first sectors", "the first %d KiB of the source" % (head // 1024), [(0, head)])]
    parts = v.get("parts") or [(kind, 0, len(b))]
    vols = []
    for k, (fs, base, size) in enumerate(parts):
        lay = layouts[(kind, k)]
        name = "volume %d" % (k + 1) if len(parts) > 1 else "the volume"
        if fs.startswith("fat"):
            out[k + 1] = fat_structures(b, base, lay, name, k + 1)
        elif fs == "exfat":
            out[k + 1] = exfat_structures(b, base, lay, name, k + 1)
        else:
            out[k + 1] = ntfs_structures(b, base, lay, name, k + 1)
        if base:
            out[k + 1][1].append(("a volume's first sectors", "%s's first %d KiB" % (name, head // 1024),
                                  [(base, head)]))
        vols.append((all_keys(lay), base))
    units, cands = table_structures(b, v.get("table"), vols, ss) if v.get("table") else ([], [])
    out[0] = (units, cands + first)
    return out


def pick_structures(rng, st, lay, volume, sector=None):
    """One to three failures over the structures of volume (and of the disk's
    partition map and the source's first sectors), now and then with a
    failed read over a folder or a file: a dict of the failed ranges (fails),
    what they are (what, classes), the touched keys, the folders to be said
    (say), the units lost (lost), the partition map's units lost in every copy
    (map_lost) and failed in some copy only (map_hit), whether sector 0
    failed (sector0) and the volumes whose boot sector was lost (fs_lost)."""
    units = st[0][0] + st[volume][0]
    cands = st[0][1] + st[volume][1]
    classes = sorted({c for c, _, _ in cands})
    picked = []
    for _ in range(rng.choice([1, 1, 1, 2, 2, 3])):
        cls = rng.choice(classes)
        picked.append(rng.choice([c for c in cands if c[0] == cls]))
    fails = [r for _, _, ranges in picked for r in ranges]
    what = ["%s [%s]" % (label, cls) for cls, label, _ in picked]
    touched, say = set(), []
    if rng.random() < 0.3:
        more, t, f, say = pick_bad_reads(rng, lay, volume, sector)
        fails += f
        touched |= t
        what.append(more)
    lost = [u for u in units if all(overlaps([c], fails) for c in u["copies"])]
    for u in lost:
        touched |= u["keys"]
    if any(u["keys"] >= all_keys(lay) for u in lost):
        say = []  # nothing places the volume's folders: there is no walk to say them
    hit = [u for u in units if (u.get("map") or u.get("map_aside")) and u not in lost and overlaps(u["copies"], fails)]
    # Of those, the ones whose first copy failed: that copy is always read
    # (a backup only where the first falls short), so the read failed.
    first = [u for u in hit if overlaps(u["copies"][:1], fails)]
    return dict(what="; ".join(what), classes=[cls for cls, _, _ in picked], touched=touched,
                fails=sorted(set(fails)), say=say, lost=[u["label"] for u in lost],
                map_lost=[u["label"] for u in lost if u.get("map")],
                map_hit=[u["label"] for u in hit] + [u["label"] for u in lost if u.get("map_aside")],
                map_read=[u["label"] for u in first] + [u["label"] for u in lost if u.get("map_aside")],
                sector0=overlaps([(0, 1)], fails), fs_lost=sorted({u["fs"] for u in lost if u.get("fs")}))


# ------------------------------------------------------------ walk and save

FOLDER_LINE = re.compile(r"^scan_bench: volume (\d+): folder not read whole: (.*)$")
# A source that stops answering while scan_bench finds its size is named by its path, not by a volume.
STOPPED_LINE = re.compile(r"^scan_bench: (volume \d+|.+): the source stopped responding$")
LATE = 30         # a dying medium's run must end within this many seconds of the death
LATE_KILL = 35    # and is ended this many seconds after it


def scan(bench, img, out, timeout=300, before=None, died=None):
    """scan_bench IMAGE --walk --out OUT: the saved files (size, md5 by path
    under OUT), the save's damage lines, the folders said not read whole
    ((volume, path)), whether the source was said to have stopped, whether
    the partition map was said not read whole (map_said), the volumes said
    to have a file system that could not be read (fs_said), whether unread
    sectors were counted, the exit code ("timeout" when it was ended at
    timeout seconds, or LATE_KILL seconds after the moment died() gives, a
    medium's death) and the moment (time.monotonic()) it ended. before() runs
    just before it starts."""
    if os.path.exists(out):
        shutil.rmtree(out)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", ASAN_OPTIONS="detect_leaks=0")
    if before:
        before()
    start = time.monotonic()
    p = subprocess.Popen(["taskset", "-c", "2-7", bench, img, "--walk", "--out", out], stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, text=True, errors="replace", env=env)
    rc = None
    while rc is None:
        try:
            _, stderr = p.communicate(timeout=0.25)
            rc = p.returncode
        except subprocess.TimeoutExpired:
            now = time.monotonic()
            death = died() if died else None
            if now - start > timeout or (death is not None and now - death > LATE_KILL):
                p.kill()
                _, stderr = p.communicate()
                rc = "timeout"
    end = time.monotonic()
    files = {}
    for root, _, names in os.walk(out):
        for n in names:
            path = os.path.join(root, n)
            with open(path, "rb") as f:
                data = f.read()
            files[os.path.relpath(path, out)] = (len(data), md5(data))
    lines = stderr.splitlines()
    damaged = [l[len("damaged: "):] for l in lines if l.startswith("damaged: ")]
    folders = [(int(m.group(1)), m.group(2)) for m in map(FOLDER_LINE.match, lines) if m]
    stopped = any(STOPPED_LINE.match(l) for l in lines)
    map_said = any(MAP_UNREAD_LINE.search(l) for l in lines)
    fs_said = sorted({int(m.group(1)) for m in map(FS_UNREAD_LINE.search, lines) if m})
    counted = any(UNREAD_COUNT_LINE.search(l) for l in lines)
    return dict(rc=rc, files=files, damaged=damaged, folders=folders, stopped=stopped, map_said=map_said,
                fs_said=fs_said, counted=counted, stderr=stderr[-2000:], start=start, end=end,
                seconds=end - start)


# ---------------------------------------------------- a failing medium (FUSE)

FAILING_MEDIUM = os.path.join(HERE, "failing_medium.py")
DEAD_DELAY_MS = 20   # each read of a dead medium fails after this long
SLOW_DELAY_MS = 1000  # each failed read of the mode slow-dying takes this long (a card reader's time-out)
MOUNTS = {}          # mount point -> its server, until unmounted
LOOPS = set()        # loop devices attached over a served image, until detached
MOUNTS_LOCK = threading.Lock()
PAGE_CACHE = False   # --page-cache: the medium's reads go through the kernel's page cache
LOOP = False         # --loop: the medium is read as a loop device (through its page cache)


def detach(loop):
    for _ in range(40):
        if subprocess.run(["losetup", "-d", loop], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0:
            break
        time.sleep(0.25)
    with MOUNTS_LOCK:
        LOOPS.discard(loop)


def unmount(mnt):
    with MOUNTS_LOCK:
        server = MOUNTS.pop(mnt, None)
    for _ in range(40):
        if not os.path.ismount(mnt):
            break
        if subprocess.run(["fusermount", "-u", mnt], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0:
            break
        time.sleep(0.25)
    else:
        subprocess.run(["fusermount", "-u", "-z", mnt], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if server is not None:
        try:
            server.wait(timeout=20)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()


def unmount_all():
    with MOUNTS_LOCK:
        loops, left = list(LOOPS), list(MOUNTS)
    for loop in loops:
        detach(loop)
    for mnt in left:
        unmount(mnt)


def medium_scan(bench, img, out, work, fails=(), death=None, timeout=300, arm=False, ss=512, fail_delay=None):
    """scan_bench on img served by failing_medium.py: reads over fails
    (byte ranges) fail; death (dict: when "walk" or "save", how "reads" with
    reads, or "delay" with seconds) kills the medium at a read count or a
    moment, of the walk or (after the walk's output folder appeared) of the
    save. With arm, the moment the walk's output appeared is measured (the
    calibration). With LOOP the served file is attached read-only as a loop
    device of ss-byte sectors (its reads through the device's page cache) and
    scan_bench reads that. Each failed read takes fail_delay milliseconds (a
    dead medium's at least DEAD_DELAY_MS). A run whose medium died is ended
    LATE_KILL seconds after the death. Adds to scan's result: medium (the
    server's counts), died (the moment of the death, or None) and armed."""
    side = tempfile.mkdtemp(prefix="medium-", dir=work)
    mnt = os.path.join(side, "mnt")
    os.mkdir(mnt)
    stats, death_file = os.path.join(side, "stats.json"), os.path.join(side, "death")
    armed_path = os.path.join(out, "volume-1")
    args = [sys.executable, FAILING_MEDIUM, img, mnt, "--stats", stats, "--death-file", death_file]
    if PAGE_CACHE:
        args.append("--page-cache")
    if fails:
        args += ["--fail", ",".join("%d-%d" % (a, a + n) for a, n in fails)]
    if fail_delay:
        args += ["--fail-delay", str(fail_delay)]
    if death:
        args += ["--dead-delay", str(DEAD_DELAY_MS)]
        if death["how"] == "reads":
            args += ["--die-after", str(death["reads"])]
        else:
            args += ["--die-in", str(death["seconds"])]
        if death["when"] == "save":
            args += ["--arm", armed_path]
    elif arm:
        args += ["--arm", armed_path]
    server_err = open(os.path.join(side, "server.err"), "w+")
    server = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=server_err)
    with MOUNTS_LOCK:
        MOUNTS[mnt] = server
    moments = dict(died=None, armed=None)
    done = threading.Event()

    def watch():
        # The moment the walk's output appears.
        while not os.path.exists(armed_path):
            if done.wait(0.002):
                return
        moments["armed"] = time.monotonic()

    def died():
        if moments["died"] is None and os.path.exists(death_file):
            try:
                with open(death_file) as f:
                    moments["died"] = float(f.read())
            except ValueError:
                pass  # being written
        return moments["died"]

    watcher = threading.Thread(target=watch)
    loop = None
    try:
        for _ in range(400):
            if os.path.ismount(mnt) or server.poll() is not None:
                break
            time.sleep(0.05)
        if not os.path.ismount(mnt):
            server_err.seek(0)
            raise RuntimeError("failing_medium.py did not mount %s: %s" % (img, server_err.read()[-500:]))
        source = os.path.join(mnt, "src.img")
        if LOOP:
            with MOUNTS_LOCK:
                loop = subprocess.check_output(["losetup", "-r", "--direct-io=off", "--sector-size", str(ss), "-f",
                                                "--show", source]).decode().strip()
                LOOPS.add(loop)
            # No page of a device this number served before may answer for this one.
            run(["blockdev", "--flushbufs", loop])
            source = loop
        got = scan(bench, source, out, timeout, before=watcher.start if arm else None,
                   died=died if death else None)
    finally:
        done.set()
        if watcher.ident is not None:
            watcher.join()
        if loop:
            detach(loop)
        unmount(mnt)
        server_err.close()
    try:
        with open(stats) as f:
            got["medium"] = json.load(f)
    except (OSError, ValueError):
        got["medium"] = {}
    if death:
        moments["died"] = None
        died()
    got["died"], got["armed"] = moments["died"], moments["armed"]
    shutil.rmtree(side, ignore_errors=True)
    return got


def file_key(rel):
    return key_of("", os.path.basename(rel))


def has_damage_line(rel, damaged):
    name = os.path.basename(rel)
    return any(line.split(": ")[0].endswith("/" + name) for line in damaged)


def compare(ref, got, touched, hfs, outdir, refdir):
    res = dict(same=0, changed=[], silent=[])
    if hfs:
        have = {}
        for rel, (size, h) in got["files"].items():
            have[h] = have.get(h, 0) + 1
        for rel, (size, h) in ref["files"].items():
            if have.get(h, 0) > 0:
                have[h] -= 1
                res["same"] += 1
            else:
                res["changed"].append(dict(file=rel, how="not at all", touched=False, line=False))
        return res
    hashes = {h for _, h in got["files"].values()}
    for rel, (size, h) in ref["files"].items():
        key = file_key(rel)
        is_touched = key in touched
        if "/Raw Files/" in rel:
            # A signature find in space no entry claims is named by its type
            # and size, not by anything of its own: it is the same when its
            # bytes come back under any name; no structure the damage tells
            # of owns it, so its loss is counted as touched.
            if h in hashes:
                res["same"] += 1
            else:
                res["changed"].append(dict(file=rel, how="not at all (a signature find)", touched=True,
                                           line=False))
            continue
        if rel in got["files"] and got["files"][rel][1] == h:
            res["same"] += 1
            continue
        if rel in got["files"]:
            gsize = got["files"][rel][0]
            with open(os.path.join(refdir, rel), "rb") as f:
                a = f.read()
            with open(os.path.join(outdir, rel), "rb") as f:
                g = f.read()
            how = "cut" if gsize < size and a.startswith(g) else \
                "lengthened" if gsize > size and g.startswith(a) else "wrong"
            line = has_damage_line(rel, got["damaged"])
        else:
            moved = [r for r, (s2, h2) in got["files"].items() if h2 == h and file_key(r) == key]
            if moved:
                res["same"] += 1
                continue
            how, line = "not at all", False
            if any(h2 == h and "/Raw Files/" in r for r, (s2, h2) in got["files"].items()):
                how = "not at all by name (its bytes only among the signature finds)"
            elif any(h2 == h for s2, h2 in got["files"].values()):
                # A volume that fell to the raw scan: its finds are named by type and place.
                how = "not at all by name (its bytes only among the raw scan's finds)"
        # A file whose reference save already carried a damage line was a
        # guess before any damage (a deleted file whose clusters a later one
        # took): another guess is no loss of an intact file.
        case = dict(file=rel, how=how, touched=is_touched, line=line,
                    guess=has_damage_line(rel, ref["damaged"]))
        res["changed"].append(case)
        if not how.startswith("not at all") and not line:
            res["silent"].append(case)
    return res


MODES = ["fields", "folder-bytes", "bad-reads", "dying", "slow-dying", "structures"]
NEW_MODES = ["folder-bytes", "bad-reads", "dying"]     # --mode new
DYING_MODES = ["dying", "slow-dying"]
MEDIUM_MODES = NEW_MODES + ["slow-dying"]             # the modes report_new tells of
BIG_MODES = MEDIUM_MODES + ["structures", "dying-index"]  # the modes of the volumes of big folders
HFS_MODES = ["fields"] + MEDIUM_MODES                 # the modes that pick HFS volumes too
DISK_MODES = ["structures", "dying-index"]           # the modes of the disks of partition maps
# The volumes of the modes structures and dying-index: FAT32, FAT16, FAT12,
# exFAT and NTFS bare; FAT32 and NTFS in an MBR; the disks of disk_shapes.
BARE_KINDS = {"fat32", "fat16", "fat12", "exfat", "ntfs"}  # the volumes of no partition map
STRUCTURE_KINDS = ["fat32", "fat16", "fat12", "exfat", "ntfs", "mbr", "ebr", "gpt", "ebr-fn", "ebr-nf", "mbr4k",
                   "ebr4k", "gpt4k"]


def default_build():
    src = os.path.dirname(HERE)
    for b in ("build-release", "build-rel", "build", "build-test"):
        if os.path.exists(os.path.join(src, b, "bench", "scan_bench")):
            return os.path.join(src, b)
    return None


def pick_death(rng, cal):
    """The death of the medium: at a random read or a random moment, of the
    walk (counted from the first read) or of the save (from the first read
    after the walk's output appeared), within what an undamaged run through
    the medium took."""
    when = rng.choice(["walk", "save"])
    how = rng.choice(["reads", "reads", "delay"])
    if how == "reads":
        top = cal["walk_reads"] if when == "walk" else cal["reads"] - cal["walk_reads"]
        return dict(when=when, how=how, reads=rng.randint(1, max(1, top)))
    top = cal["walk_s"] if when == "walk" else cal["save_s"]
    return dict(when=when, how=how, seconds=round(rng.uniform(0, top), 3))


def describe_death(d):
    at = "read %d" % d["reads"] if d["how"] == "reads" else "%.3f s" % d["seconds"]
    return "the medium dies at %s of the %s" % (at, "walk" if d["when"] == "walk" else "save (after the walk)")


def compare_hfs(ref, got, lay, touched):
    """HFS in the new modes: each reference file's bytes must come back as
    often as it has copies no damage touched; a saved file unlike every
    reference file needs a damage line."""
    need, hit, have, name = {}, {}, {}, {}
    for rel, (_, h) in sorted(ref["files"].items()):
        need[h] = need.get(h, 0) + 1
        name.setdefault(h, rel)
    for it in lay["items"]:
        if it["key"] in touched:
            hit[it["hash"]] = hit.get(it["hash"], 0) + 1
    for _, h in got["files"].values():
        have[h] = have.get(h, 0) + 1
    res = dict(same=0, changed=[], silent=[])
    for h, n in need.items():
        res["same"] += min(n, have.get(h, 0))
        missing = n - min(n, have.get(h, 0))
        lost_touched = min(missing, hit.get(h, 0))
        res["changed"] += [dict(file=name[h], how="not at all", touched=k < lost_touched, line=False)
                           for k in range(missing)]
    for rel, (_, h) in sorted(got["files"].items()):
        if h not in need and not has_damage_line(rel, got["damaged"]):
            res["silent"].append(dict(file=rel, how="unlike every reference file", touched=True, line=False))
    return res


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=None,
                    help="build folder with bench/scan_bench and tests/make_hfs_image (default: build-release, "
                         "build-rel, build or build-test of this tree)")
    ap.add_argument("--scan-bench", default=None)
    ap.add_argument("--hfs-builder", default=None)
    ap.add_argument("--mode", default="fields",
                    help="fields (a file's entry fields, boot sectors, FATs: the first mode), folder-bytes, "
                         "bad-reads, dying, slow-dying, structures; several comma-separated; 'new' for "
                         "folder-bytes, bad-reads and dying, 'all' for all")
    ap.add_argument("--die-at-index", default=None, metavar="A-B[:STEP]",
                    help="the sweep of dying media instead of --mode and --count: each volume of the mode "
                         "structures (or of --kinds) dies at its A-th read, at its A+1-th (A+STEP-th), ... up to "
                         "its B-th, counted from the first read of scan_bench")
    ap.add_argument("--kinds", default=None,
                    help="comma-separated volumes and disks of the sweep and of the mode structures (default: "
                         "%s)" % ",".join(STRUCTURE_KINDS))
    ap.add_argument("--sweep-timeout", type=int, default=120,
                    help="seconds after which a run of the sweep is ended whatever befell it (a run is ended %d s "
                         "after its death anyway)" % LATE_KILL)
    ap.add_argument("--page-cache", action="store_true",
                    help="serve the failing medium through the kernel's page cache (a read fails a 4 KiB page; "
                         "cached pages answer after a death): the behaviour of the first runs")
    ap.add_argument("--loop", action="store_true",
                    help="read the failing medium as a loop device (losetup -r --direct-io=off over the served "
                         "file, of the disk's sector size), through the device's page cache as a card reader "
                         "is read: a failed read there fails its whole 4 KiB page, a read past the cache only "
                         "the bad sectors; bad-reads then fails sectors, not pages")
    ap.add_argument("--fail-delay", type=int, default=None, metavar="MS",
                    help="each failed read of the medium takes MS milliseconds, a bad sector's as well as a dead "
                         "medium's (default: %d for a dead medium's, none for a bad sector's; %d in the mode "
                         "slow-dying)" % (DEAD_DELAY_MS, SLOW_DELAY_MS))
    ap.add_argument("--count", type=int, default=300)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--jobs", type=int, default=3)
    ap.add_argument("--timeout", type=int, default=120,
                    help="seconds after which a run through the failing medium is ended (a time-out row)")
    ap.add_argument("--work", default=None)
    ap.add_argument("--keep", action="store_true")
    ap.add_argument("--only", default=None,
                    help="comma-separated volume numbers: damage and walk only these (of the same seed)")
    ap.add_argument("--report", default=None, metavar="RESULTS",
                    help="print the figures of a run's results.jsonl again, and nothing else")
    a = ap.parse_args()
    if a.report:
        with open(a.report) as f:
            rows = [json.loads(line) for line in f if line.strip()]
        report_all(rows)
        return
    global PAGE_CACHE, LOOP
    PAGE_CACHE = a.page_cache
    LOOP = a.loop
    if a.loop and a.page_cache:
        sys.exit("random_damage: --loop reads the medium through the loop device's page cache: no --page-cache")
    build = a.build or default_build()
    a.scan_bench = a.scan_bench or (build and os.path.join(build, "bench", "scan_bench"))
    a.hfs_builder = a.hfs_builder or (build and os.path.join(build, "tests", "make_hfs_image"))
    modes = {"new": NEW_MODES, "all": MODES}.get(a.mode, a.mode.split(","))
    if any(m not in MODES for m in modes):
        sys.exit("random_damage: modes are %s, new and all" % ", ".join(MODES))
    if a.die_at_index:
        m = re.fullmatch(r"(\d+)(?:-(\d+))?(?::(\d+))?", a.die_at_index)
        if not m or int(m.group(1)) < 1 or int(m.group(2) or m.group(1)) < int(m.group(1)) or m.group(3) == "0":
            sys.exit("random_damage: --die-at-index takes A-B or A-B:STEP, 1 <= A <= B")
        a.sweep = (int(m.group(1)), int(m.group(2) or m.group(1)), int(m.group(3) or 1))
        modes = ["dying-index"]
    a.sweep_kinds = a.kinds.split(",") if a.kinds else STRUCTURE_KINDS
    if not a.sweep_kinds or any(k not in STRUCTURE_KINDS for k in a.sweep_kinds):
        sys.exit("random_damage: --kinds takes %s" % ",".join(STRUCTURE_KINDS))
    for what, path in (("scan_bench", a.scan_bench), ("make_hfs_image", a.hfs_builder)):
        if what == "make_hfs_image" and not set(modes) & set(HFS_MODES):
            continue
        if not path or not os.access(path, os.X_OK):
            sys.exit("random_damage: no %s (build it, or name it with --build or --%s)" %
                     (what, "scan-bench" if what == "scan_bench" else "hfs-builder"))
    if os.geteuid() != 0:
        sys.exit("random_damage: needs root (loop devices and FUSE mounts)")
    work = a.work or tempfile.mkdtemp(prefix="random-damage-")
    os.makedirs(work, exist_ok=True)
    try:
        run_all(a, modes, work)
    finally:
        unmount_all()
        if not a.keep:
            for n in os.listdir(work):
                if n != "results.jsonl":
                    p = os.path.join(work, n)
                    shutil.rmtree(p, ignore_errors=True) if os.path.isdir(p) else os.remove(p)


# The disks of the modes structures and dying-index: kind, table, sector
# size, and the volumes in order on the disk (file system, and the volume
# image of build_set's parts).
DISK_SHAPES = [
    ("ebr", "ebr", 512, [("fat16", "fat16"), ("fat12", "fat12"), ("exfat", "exfat")]),
    ("gpt", "gpt", 512, [("fat16", "fat16"), ("fat12", "fat12"), ("exfat", "exfat")]),
    ("ebr-fn", "ebr", 512, [("fat32", "fat32"), ("fat16", "fat16"), ("ntfs", "ntfs")]),
    ("ebr-nf", "ebr", 512, [("fat32", "fat32"), ("ntfs", "ntfs"), ("fat16", "fat16"), ("fat12", "fat12")]),
    ("mbr4k", "mbr", 4096, [("fat16", "fat16-4k"), ("exfat", "exfat-4k"), ("ntfs", "ntfs-4k")]),
    ("ebr4k", "ebr", 4096, [("exfat", "exfat-4k"), ("ntfs", "ntfs-4k"), ("fat16", "fat16-4k")]),
    ("gpt4k", "gpt", 4096, [("fat16", "fat16-4k"), ("exfat", "exfat-4k"), ("ntfs", "ntfs-4k")]),
]


def build_set(a, work, media, shape, first2, hfs, disks=()):
    """The volumes of one shape (layout: the first mode's; layout_big: the
    new modes'), each walked and saved once undamaged: the reference. With
    disks, the disks of DISK_SHAPES of those kinds more: of 512-byte
    sectors, "ebr" (a FAT16 in the MBR, a FAT12 and an exFAT volume logical
    volumes of an extended partition), "gpt" (the three in a GPT), "ebr-fn"
    (the MBR disk's FAT32 in the MBR, then a FAT16 and the MBR disk's NTFS as
    logical volumes, FAT16 first) and "ebr-nf" (the same FAT32, then the
    NTFS, the FAT16 and the FAT12 as three logical volumes); of 4096-byte
    sectors, with a FAT16, an exFAT and an NTFS volume of such sectors:
    "mbr4k" (three primary partitions), "ebr4k" (the exFAT in the MBR, then
    the NTFS and the FAT16 as logical volumes) and "gpt4k" (the three in a
    GPT)."""
    os.makedirs(work, exist_ok=True)
    vols = {}
    img, files = build_fat(work, "fat32", 64, ["-F", "32", "-s", "1"], "F", media, shape=shape)
    vols["fat32"] = dict(img=img, files=files)
    img, files = build_fat(work, "fat16", 32, ["-F", "16", "-s", "4"], "S", media, shape=shape)
    vols["fat16"] = dict(img=img, files=files)
    # The big folders' FAT12 has clusters of 2 KiB, so that 100CAM spans two.
    img, files = build_fat(work, "fat12", 8, ["-F", "12", "-s", "8"], "T", media[:6], shape=shape) \
        if shape is layout else build_fat(work, "fat12", 6, ["-F", "12", "-s", "4"], "T", media, shape=shape)
    vols["fat12"] = dict(img=img, files=files)
    img, files = build_exfat(work, "exfat", 64, "E", media, shape=shape)
    vols["exfat"] = dict(img=img, files=files)
    img, files = build_ntfs(work, "ntfs", 48, "N", media, shape=shape)
    vols["ntfs"] = dict(img=img, files=files)
    if hfs:
        vols["hfs"] = dict(img=hfs, files=[])
    pfat, pfiles = build_fat(work, "part-fat", 40, ["-F", "32", "-s", "1"], "M", media, shape=shape)
    pntfs, nfiles = build_ntfs(work, "part-ntfs", 40, "W", media, first2, shape=shape)
    vols["mbr"] = dict(img=build_mbr(work, pfat, pntfs), files=pfiles + nfiles, pfiles=pfiles, nfiles=nfiles,
                       fat_bytes=os.path.getsize(pfat), ntfs_bytes=os.path.getsize(pntfs), table="mbr",
                       parts=[("fat32", MIB, os.path.getsize(pfat)),
                              ("ntfs", MIB + os.path.getsize(pfat), os.path.getsize(pntfs))])
    # The disks' volumes, each made once (their files numbered apart: the
    # volumes of one disk share no name).
    makers = {
        "fat32": lambda: (pfat, pfiles),
        "ntfs": lambda: (pntfs, nfiles),
        "fat16": lambda: build_fat(work, "part-fat16", 32, ["-F", "16", "-s", "4"], "P", media, 2000, shape=shape),
        "fat12": lambda: build_fat(work, "part-fat12", 6, ["-F", "12", "-s", "4"], "Q", media, 3000, shape=shape),
        "exfat": lambda: build_exfat(work, "part-exfat", 40, "X", media, 4000, shape=shape),
        "fat16-4k": lambda: build_fat(work, "part-fat16-4k", 32, ["-F", "16", "-s", "1", "-S", "4096"], "G", media,
                                      5000, shape=shape),
        "exfat-4k": lambda: build_exfat(work, "part-exfat-4k", 40, "Y", media, 6000, shape=shape, ss=4096),
        "ntfs-4k": lambda: build_ntfs(work, "part-ntfs-4k", 40, "Z", media, 7000, shape=shape, ss=4096),
    }
    made = {}
    for kind, table, ss, parts in DISK_SHAPES:
        if kind not in disks:
            continue
        for _, name in parts:
            if name not in made:
                made[name] = makers[name]()
        img, placed = build_disk(work, kind, [(fs, made[name][0]) for fs, name in parts], table, ss)
        vols[kind] = dict(img=img, files=[f for _, name in parts for f in made[name][1]], table=table,
                          parts=placed, ss=ss)
    for name, v in vols.items():
        v["refdir"] = os.path.join(work, "ref-" + name)
        v["ref"] = scan(a.scan_bench, v["img"], v["refdir"])
        marks = v["ref"]["folders"] + (["the source stopped"] if v["ref"]["stopped"] else [])
        v["marks"] = marks
        print("%s: %d files in the reference save, rc %s%s" % (name, len(v["ref"]["files"]), v["ref"]["rc"],
                                                              "; MARKS ON THE INTACT VOLUME: %s" % marks if marks
                                                              else ""), flush=True)
    return vols


def run_all(a, modes, work):
    media = make_media(os.path.join(work, "media"), 12, a.seed)
    hfs = None
    if set(modes) & set(HFS_MODES):
        hfsmedia = os.path.join(work, "hfsmedia")
        os.makedirs(hfsmedia, exist_ok=True)
        for m in media[:5]:
            shutil.copy(m, hfsmedia)
        hfs = os.path.join(work, "hfs.img")
        run([a.hfs_builder, hfs, "16", hfsmedia, "4096"])
    old = new = None
    if "fields" in modes:
        old = build_set(a, work, media, layout, 100, hfs)
    if set(modes) & set(BIG_MODES):
        print("the volumes of the new modes (big folders):")
        small = make_media(os.path.join(work, "media-small"), 16, a.seed, SMALL_MEDIA)
        new = build_set(a, os.path.join(work, "big"), small, layout_big, 1000, hfs,
                        disks=set(a.sweep_kinds) if set(modes) & set(DISK_MODES) else ())
    vols = old
    pfat = os.path.join(work, "part-fat.img")
    pfiles, nfiles = (old["mbr"]["pfiles"], old["mbr"]["nfiles"]) if old else (None, None)
    pntfs = os.path.join(work, "part-ntfs.img")

    kinds = ["fat32", "fat32", "fat16", "fat12", "exfat", "exfat", "ntfs", "ntfs", "hfs", "mbr"]

    def one_fields(i):
        rng = random.Random(a.seed * 100003 + i)
        kind = rng.choice(kinds)
        v = vols[kind]
        with open(v["img"], "rb") as f:
            b = bytearray(f.read())
        if kind.startswith("fat"):
            what, touched = damage_fat(b, rng, "volume-1")
        elif kind == "exfat":
            what, touched = damage_exfat(b, rng, "volume-1")
        elif kind == "ntfs":
            what, touched = damage_ntfs(b, rng, "volume-1", v["files"])
        elif kind == "hfs":
            what, touched = damage_hfs(b, rng)
        else:
            part = rng.choice(["table", "fat", "ntfs"])
            if part == "table":
                what, touched = damage_mbr(b, rng, [{key_of("", os.path.basename(p)) for p, _, _ in fl}
                                                    for fl in (pfiles, nfiles)])
            elif part == "fat":
                what, touched = damage_fat(b, rng, "volume-1", MIB)
                what = "partition 1: " + what
            else:
                fsz = os.path.getsize(pfat)
                what, touched = damage_ntfs(b, rng, "volume-2", nfiles, MIB + fsz, os.path.getsize(pntfs))
                what = "partition 2: " + what
        img = os.path.join(work, "d%04d.img" % i)
        with open(img, "wb") as f:
            f.write(b)
        out = os.path.join(work, "out%04d" % i)
        got = scan(a.scan_bench, img, out)
        res = compare(v["ref"], got, touched, kind == "hfs", out, v["refdir"])
        written = sum(s for s, _ in got["files"].values())
        row = dict(volume=i, mode="fields", kind=kind, damage=what, touched=sorted("/".join(k) for k in touched), rc=got["rc"],
                   asan="AddressSanitizer" in got["stderr"] or "runtime error" in got["stderr"],
                   same=res["same"], changed=res["changed"], silent=res["silent"], written=written,
                   size=len(b), damaged=got["damaged"])
        if not a.keep:
            os.remove(img)
            shutil.rmtree(out, ignore_errors=True)
        return row

    # The new modes: each volume's layout, parsed once from the undamaged image.
    layouts = {}
    if set(modes) & set(BIG_MODES):
        for kind, v in new.items():
            with open(v["img"], "rb") as f:
                b = f.read()
            if kind.startswith("fat"):
                layouts[(kind, 0)] = fat_layout(b, "volume-1")
            elif kind == "exfat":
                layouts[(kind, 0)] = exfat_layout(b, "volume-1")
            elif kind == "ntfs":
                layouts[(kind, 0)] = ntfs_layout(b, "volume-1")
            elif kind == "hfs":
                layouts[(kind, 0)] = hfs_layout(b, v["ref"], v["refdir"])
            else:
                for k, (fs, base, _) in enumerate(v["parts"]):
                    layout_of = fat_layout if fs.startswith("fat") else exfat_layout if fs == "exfat" else ntfs_layout
                    layouts[(kind, k)] = layout_of(b, "volume-%d" % (k + 1), base)
            if "structures" in modes and kind != "hfs":
                v["structures"] = structures(kind, b, v, layouts)
    # Through the failing medium, undamaged: the same files as the direct
    # save, and how many reads and seconds the walk and the save take there.
    calib = {}
    if set(modes) & {"bad-reads", "dying", "slow-dying", "structures"}:
        for kind, v in new.items():
            out = os.path.join(work, "big", "cal-" + kind)
            got = medium_scan(a.scan_bench, v["img"], out, work, arm=True, ss=v.get("ss", SECTOR))
            m = got["medium"]
            armed = got["armed"] or got["end"]
            calib[kind] = dict(reads=m.get("reads", 1), walk_reads=m.get("reads_at_arm") or m.get("reads", 1),
                               walk_s=armed - (m.get("first_read") or got["start"]), save_s=got["end"] - armed)
            same = got["files"] == v["ref"]["files"]
            marks = got["folders"] + (["the source stopped"] if got["stopped"] else [])
            v["marks"] = v["marks"] + ["through the failing medium: %s" % m for m in marks]
            if not same:
                v["marks"].append("through the failing medium: not the files of the direct save")
            print("%s through the failing medium: %d files, %s the direct save, %d reads (%d before the save), "
                  "walk %.2f s, save %.2f s, rc %s%s" % (
                      kind, len(got["files"]), "as" if same else "NOT AS", calib[kind]["reads"],
                      calib[kind]["walk_reads"], calib[kind]["walk_s"], calib[kind]["save_s"], got["rc"],
                      "; marks on the intact volume: %s" % marks if marks else ""), flush=True)
            shutil.rmtree(out, ignore_errors=True)

    def one_new(i, mode):
        rng = random.Random(a.seed * 100003 + i)
        if mode == "structures":
            kind = rng.choice(a.sweep_kinds)
            part = rng.randrange(len(new[kind]["parts"])) if "parts" in new[kind] else 0
        else:
            kind = rng.choice(kinds)
            part = rng.randrange(2) if kind == "mbr" else 0
        v = new[kind]
        lay, volume = layouts[(kind, part)], part + 1
        out = os.path.join(work, "out%04d" % i)
        say, death, img, picked = [], None, None, None
        ss = v.get("ss", SECTOR)
        if mode == "folder-bytes":
            with open(v["img"], "rb") as f:
                b = bytearray(f.read())
            what, touched = damage_folder_bytes(b, rng, lay)
            img = os.path.join(work, "d%04d.img" % i)
            with open(img, "wb") as f:
                f.write(b)
            got = scan(a.scan_bench, img, out)
        elif mode == "bad-reads":
            what, touched, fails, say = pick_bad_reads(rng, lay, volume, ss if LOOP else None)
            got = medium_scan(a.scan_bench, v["img"], out, work, fails=fails, timeout=a.timeout, ss=ss,
                              fail_delay=a.fail_delay)
        elif mode == "structures":
            picked = pick_structures(rng, v["structures"], lay, volume, ss if LOOP else None)
            what, touched, fails, say = picked["what"], picked["touched"], picked["fails"], picked["say"]
            got = medium_scan(a.scan_bench, v["img"], out, work, fails=fails, timeout=a.timeout, ss=ss,
                              fail_delay=a.fail_delay)
        else:
            death = pick_death(rng, calib[kind])
            what = describe_death(death)
            touched = {it["key"] for it in lay["items"] if "key" in it} if kind == "hfs" else \
                {file_key(rel) for rel in v["ref"]["files"]}
            delay = a.fail_delay or (SLOW_DELAY_MS if mode == "slow-dying" else None)
            got = medium_scan(a.scan_bench, v["img"], out, work, death=death, timeout=a.timeout, ss=ss,
                              fail_delay=delay)
        if kind == "mbr" or mode == "structures" and "parts" in v:
            what = "partition %d: %s" % (volume, what)
        if kind == "hfs":
            res = compare_hfs(v["ref"], got, lay, touched)
        else:
            res = compare(v["ref"], got, touched, False, out, v["refdir"])
        died = got.get("died")
        row = dict(volume=i, mode=mode, kind=kind, damage=what, touched=sorted("/".join(map(str, k)) for k in touched),
                   rc=got["rc"], asan="AddressSanitizer" in got["stderr"] or "runtime error" in got["stderr"],
                   same=res["same"], changed=res["changed"], silent=res["silent"],
                   written=sum(s for s, _ in got["files"].values()), size=os.path.getsize(v["img"]),
                   damaged=got["damaged"], folders=got["folders"], stopped=got["stopped"],
                   expected=say, unsaid=[s for s in say if not said(got["folders"], *s)],
                   medium=got.get("medium"), death=death, seconds=round(got["seconds"], 3),
                   unreadable_source=got["rc"] == 1 and not got["files"] and any(
                       l.startswith("scan_bench: ") and l.endswith(" cannot be read") for l in
                       got["stderr"].splitlines()),
                   after_death=round(got["end"] - died, 3) if died is not None and died <= got["end"] else None,
                   stderr=got["stderr"][-600:] if mode != "folder-bytes" else "")
        row["loop"] = LOOP
        if mode == "structures":
            # The map lost in every copy must be said, and each volume whose
            # boot sector is lost; where the map was lost too, its line tells
            # that volumes may be missing (a volume whose boot sector cannot
            # be read is not found where partitions usually begin), and the
            # volumes that are found may be numbered otherwise.
            # A bare volume whose sector 0 and every other mark of its file
            # system are lost gives no sign of a map or of a file system: the
            # line that the start could not be read says it.
            fs_unsaid = [] if picked["map_lost"] or (kind in BARE_KINDS and picked["sector0"] and got["map_said"]) \
                else [n for n in picked["fs_lost"] if n not in got["fs_said"]]
            row.update(classes=picked["classes"], lost=picked["lost"], fails=fails, map_lost=picked["map_lost"],
                       map_hit=picked["map_hit"], map_read=picked["map_read"], fs_lost=picked["fs_lost"], map_said=got["map_said"],
                       fs_said=got["fs_said"], counted=got["counted"],
                       map_unsaid=bool(picked["map_lost"]) and not got["map_said"], fs_unsaid=fs_unsaid,
                       map_false=got["map_said"] and not (picked["map_lost"] or picked["map_hit"] or
                                                          picked["sector0"]),
                       fs_other=[n for n in got["fs_said"] if n not in picked["fs_lost"]])
        if not a.keep:
            if img:
                os.remove(img)
            shutil.rmtree(out, ignore_errors=True)
        return row

    # The sweep: each volume of a.sweep_kinds dies at each read index.
    sweep = [(k, kind) for kind in a.sweep_kinds for k in range(a.sweep[0], a.sweep[1] + 1, a.sweep[2])] \
        if modes == ["dying-index"] else []

    def one_index(i):
        index, kind = sweep[i]
        v = new[kind]
        death = dict(when="walk", how="reads", reads=index)
        out = os.path.join(work, "out%04d" % i)
        got = medium_scan(a.scan_bench, v["img"], out, work, death=death, timeout=a.sweep_timeout,
                          ss=v.get("ss", SECTOR), fail_delay=a.fail_delay)
        died = got.get("died")
        lines = [l for l in got["stderr"].splitlines() if l.startswith("scan_bench")]
        row = dict(volume=i, mode="dying-index", kind=kind, index=index, damage="the medium dies at read %d" % index,
                   rc=got["rc"], asan="AddressSanitizer" in got["stderr"] or "runtime error" in got["stderr"],
                   stopped=got["stopped"], medium=got.get("medium"), seconds=round(got["seconds"], 3),
                   saved=len(got["files"]), last=lines[-1] if lines else "",
                   unreadable_source=any(l.endswith(" cannot be read") for l in lines),
                   after_death=round(got["end"] - died, 3) if died is not None and died <= got["end"] else None,
                   loop=LOOP, fail_delay=a.fail_delay)
        shutil.rmtree(out, ignore_errors=True)
        return row

    def one(i):
        if sweep:
            return one_index(i)
        mode = modes[0] if len(modes) == 1 else random.Random("mode %d %d" % (a.seed, i)).choice(modes)
        return one_fields(i) if mode == "fields" else one_new(i, mode)

    rows = []
    pool = ThreadPoolExecutor(a.jobs)
    try:
        with open(os.path.join(work, "results.jsonl"), "w") as log:
            which = [int(x) for x in a.only.split(",")] if a.only else range(len(sweep) if sweep else a.count)
            for row in pool.map(one, which):
                rows.append(row)
                log.write(json.dumps(row) + "\n")
                log.flush()
    except BaseException:
        # Interrupted: the volumes not started yet are not started at all.
        pool.shutdown(wait=False, cancel_futures=True)
        raise
    pool.shutdown()
    print("seed %d, modes %s" % (a.seed, ",".join(modes)))
    report_all(rows)
    marks = [(kind, m) for vs in (old, new) if vs for kind, v in vs.items() for m in v["marks"]]
    print("marks on the intact volumes (folders said, the source said to have stopped): %d" % len(marks))
    for kind, m in marks:
        print("  %s: %s" % (kind, m))
    print("results:", os.path.join(work, "results.jsonl"))


def report(rows):
    crashes = [r for r in rows if r["rc"] not in (0,) or r["asan"]]
    untouched = [(r, c) for r in rows for c in r["changed"] if not c["touched"] and not c.get("guess")]
    guesses = [(r, c) for r in rows for c in r["changed"] if not c["touched"] and c.get("guess")]
    silent = [(r, c) for r in rows for c in r["silent"]]
    over = [r for r in rows if r["written"] > r["size"]]
    print("volumes: %d (%s)" % (len(rows), ", ".join("%s %d" % (k, sum(1 for r in rows if r["kind"] == k))
                                                      for k in sorted({r["kind"] for r in rows}))))
    print("exit not 0, time-outs or sanitizer reports: %d" % len(crashes))
    for r in crashes:
        print("  volume %d %s: %s: rc %s%s" % (r["volume"], r["kind"], r["damage"], r["rc"],
                                                ", sanitizer" if r["asan"] else ""))
    print("reference files unchanged: %d" % sum(r["same"] for r in rows))
    print("changed files: %d (touched %d)" % (sum(len(r["changed"]) for r in rows),
                                              sum(1 for r in rows for c in r["changed"] if c["touched"])))
    print("untouched files changed: %d" % len(untouched))
    for r, c in untouched:
        print("  volume %d %s: %s: %s %s%s" % (r["volume"], r["kind"], r["damage"], c["file"], c["how"],
                                               ", damage line" if c["line"] else ""))
    print("untouched files changed whose reference save was marked damaged already: %d" % len(guesses))
    for r, c in guesses:
        print("  volume %d %s: %s: %s %s%s" % (r["volume"], r["kind"], r["damage"], c["file"], c["how"],
                                               ", damage line" if c["line"] else ""))
    print("changed files without a damage line (there at all): %d" % len(silent))
    for r, c in silent:
        print("  volume %d %s: %s: %s %s%s" % (r["volume"], r["kind"], r["damage"], c["file"], c["how"],
                                               ", touched" if c["touched"] else ""))
    print("volumes whose save wrote more than the volume holds: %d" % len(over))
    for r in over:
        print("  volume %d %s: %s: %d bytes from %d" % (r["volume"], r["kind"], r["damage"], r["written"], r["size"]))



def expected_rc(r):
    """A failing medium that the program read after its death should end the
    run with 3; anything else ends with 0."""
    if r["mode"] in DYING_MODES and (r.get("medium") or {}).get("failed_dead"):
        return 1 if r.get("unreadable_source") else 3
    return 0


def print_by_volume(cases):
    """One line a volume: its damage, how many of its files and how they
    changed, and the first few names."""
    by = {}
    for r, c in cases:
        by.setdefault((r["mode"], r["volume"]), (r, []))[1].append(c)
    for (mode, volume), (r, cs) in sorted(by.items()):
        hows = {}
        for c in cs:
            how = c["how"] + (", damage line" if c["line"] else "") + (", touched" if c["touched"] else "")
            hows[how] = hows.get(how, 0) + 1
        names = ", ".join(c["file"].split("/", 1)[-1] for c in cs[:3]) + (", ..." if len(cs) > 3 else "")
        print("  %s %d %s: %s: %d files (%s): %s" % (mode, volume, r["kind"], r["damage"], len(cs),
                                                   "; ".join("%s %d" % kv for kv in sorted(hows.items())), names))


def report_new(rows):
    """The figures of the new modes, per mode and file system, then each case."""
    if not rows:
        return
    kinds = sorted({r["kind"] for r in rows})

    def untouched(r):
        return [c for c in r["changed"] if not c["touched"] and not c.get("guess")]

    def silent(r):
        # A run ended at its time-out was killed, maybe inside a file's save
        # and before the save's damage lines: its files are not judged.
        return [] if r["rc"] == "timeout" else r["silent"]

    def slow(r):
        return r["mode"] in DYING_MODES and (r["rc"] == "timeout" or (r["after_death"] or 0) > LATE)

    def not_said_dead(r):
        # A medium dead before scan_bench found its size is said by "cannot be read".
        return expected_rc(r) == 3 and not (r["rc"] == 3 and r["stopped"]) and not r.get("unreadable_source")

    for mode in [m for m in MEDIUM_MODES if any(r["mode"] == m for r in rows)]:
        rs = [r for r in rows if r["mode"] == mode]
        print("== %s: %d volumes" % (mode, len(rs)))
        head = "  %-6s %5s %6s %8s %9s %7s" % ("fs", "vols", "same", "changed", "untouched", "silent")
        head += " %7s" % "unsaid" if mode == "bad-reads" else ""
        head += " %5s %8s %9s %7s" % (">30s", "timeout", "not said", "unseen") if mode in DYING_MODES else ""
        print(head + "  exit codes")
        for k in kinds:
            kr = [r for r in rs if r["kind"] == k]
            if not kr:
                continue
            codes = {}
            for r in kr:
                codes[str(r["rc"])] = codes.get(str(r["rc"]), 0) + 1
            line = "  %-6s %5d %6d %8d %9d %7d" % (k, len(kr), sum(r["same"] for r in kr),
                                                  sum(len(r["changed"]) for r in kr),
                                                  sum(len(untouched(r)) for r in kr),
                                                  sum(len(silent(r)) for r in kr))
            if mode == "bad-reads":
                line += " %7d" % sum(len(r["unsaid"]) for r in kr)
            if mode in DYING_MODES:
                line += " %5d %8d %9d %7d" % (sum(1 for r in kr if slow(r) and r["rc"] != "timeout"),
                                             sum(1 for r in kr if r["rc"] == "timeout"),
                                             sum(1 for r in kr if not_said_dead(r)),
                                             sum(1 for r in kr if expected_rc(r) == 0))
            print(line + "  " + ", ".join("%s: %d" % kv for kv in sorted(codes.items())))
    # A dying medium's exit codes and time-outs are judged below.
    crashes = [r for r in rows if r["asan"] or (r["rc"] not in (0, 1, 3, "timeout") if r["mode"] in DYING_MODES
                                                else r["rc"] != 0)]
    print("exit codes other than expected, time-outs (but of dying media) or sanitizer reports: %d" % len(crashes))
    for r in crashes:
        print("  %s %d %s: %s: rc %s%s" % (r["mode"], r["volume"], r["kind"], r["damage"], r["rc"],
                                           ", sanitizer" if r["asan"] else ""))
    cases = [(r, c) for r in rows for c in untouched(r)]
    print("untouched files changed: %d (in %d volumes)" % (len(cases), len({r["volume"] for r, _ in cases})))
    print_by_volume(cases)
    cases = [(r, c) for r in rows for c in r["changed"] if not c["touched"] and c.get("guess")]
    print("untouched files changed whose reference save was marked damaged already: %d" % len(cases))
    print_by_volume(cases)
    cases = [(r, c) for r in rows for c in silent(r)]
    print("changed files without a damage line (there at all): %d" % len(cases))
    print_by_volume(cases)
    cases = [(r, c) for r in rows for c in r["silent"] if r["rc"] == "timeout"]
    print("files of runs ended at their time-out, not judged (a kill may cut a file before the damage lines): %d"
          % len(cases))
    cases = [r for r in rows if r["unsaid"]]
    print("unreadable folders not said: %d (in %d volumes)" % (sum(len(r["unsaid"]) for r in cases), len(cases)))
    for r in cases:
        print("  %s %d %s: %s: volume %d: %s%s" % (r["mode"], r["volume"], r["kind"], r["damage"], r["unsaid"][0][0],
                                                   ", ".join(p for _, p in r["unsaid"]),
                                                   "; said: %s" % r["folders"] if r["folders"] else ""))
    cases = [r for r in rows if slow(r)]
    print("dying media not ended within 30 s of their death: %d" % len(cases))
    for r in cases:
        print("  %s %d %s: %s: %s" % (r["mode"], r["volume"], r["kind"], r["damage"],
                                      "time-out (%s s after the death)" % r["after_death"] if r["rc"] == "timeout"
                                      else "ended %s s after the death" % r["after_death"]))
    cases = [r for r in rows if r["mode"] in DYING_MODES and not slow(r) and not_said_dead(r)]
    print("dying media read after their death, ended in time but not said (exit 3 and the line): %d" % len(cases))
    for r in cases:
        last = [l for l in r["stderr"].splitlines() if l.startswith("scan_bench")][-1:]
        print("  %s %d %s: %s: rc %s, %s s after the death%s" % (r["mode"], r["volume"], r["kind"], r["damage"],
                                                                 r["rc"], r["after_death"],
                                                                 "; " + last[0] if last else ""))
    died = [r for r in rows if r["mode"] in DYING_MODES]
    if died:
        seconds = sorted(r["after_death"] for r in died if r["after_death"] is not None and r["rc"] != "timeout")
        print("dying media: %d died before the run ended (%d of them read after), %d outlived it; seconds from "
              "death to exit, time-outs apart: median %s, max %s" % (
                  sum(1 for r in died if r["after_death"] is not None),
                  sum(1 for r in died if expected_rc(r) == 3), sum(1 for r in died if r["after_death"] is None),
                  seconds[len(seconds) // 2] if seconds else "-", seconds[-1] if seconds else "-"))
    cases = [r for r in rows if r["folders"] and not r["expected"] and r["mode"] not in DYING_MODES]
    print("folders said where no folder read failed (folder-bytes: may be right; bad-reads of data: not): %d"
          % len(cases))
    for r in cases:
        print("  %s %d %s: %s: %s" % (r["mode"], r["volume"], r["kind"], r["damage"], r["folders"]))
    cases = [(r, p) for r in rows for v, p in r["folders"] if p != "/" and not any(
        l.split(": ")[0].endswith(p) for l in r["damaged"])]
    print("folders said by the walk without a damage line of the save: %d" % len(cases))
    for r, p in cases:
        print("  %s %d %s: %s: %s" % (r["mode"], r["volume"], r["kind"], r["damage"], p))
    over = [r for r in rows if r["written"] > r["size"]]
    print("volumes whose save wrote more than the volume holds: %d" % len(over))
    for r in over:
        print("  %s %d %s: %s: %d bytes from %d" % (r["mode"], r["volume"], r["kind"], r["damage"], r["written"],
                                                    r["size"]))


def report_all(rows):
    """The figures of every mode of rows."""
    if any(r.get("mode", "fields") == "fields" for r in rows):
        report([r for r in rows if r.get("mode", "fields") == "fields"])
    if any(r.get("loop") for r in rows):
        print("the failing medium read as a loop device, through its page cache")
    report_new([r for r in rows if r.get("mode") in MEDIUM_MODES])
    report_structures([r for r in rows if r.get("mode") == "structures"])
    report_sweep([r for r in rows if r.get("mode") == "dying-index"])


def report_structures(rows):
    """The mode structures: per volume kind, then each fault by volume; then
    each case that went wrong, one line each; then the classes of structure
    failed, each with the volumes that went wrong."""
    if not rows:
        return

    def untouched(r):
        return [c for c in r["changed"] if not c["touched"] and not c.get("guess")]

    def silent(r):
        return [] if r["rc"] == "timeout" else r["silent"]

    def stopped(r):
        return r["stopped"] or r["rc"] == 3

    def map_unsaid(r):
        return bool(r.get("map_unsaid"))

    def fs_unsaid(r):
        if "fs_lost" not in r:
            return []
        if "fs_unsaid" in r:
            return r["fs_unsaid"]
        return [] if r["map_lost"] else [n for n in r["fs_lost"] if n not in r["fs_said"]]

    def map_uncounted(r):
        # Every failed read of a sector of the map is counted: a map read
        # whole from its other copy misses no volume (its line is not asked
        # for), but its sectors could not be read. A backup is read only
        # where the first copy falls short: failed alone, it is never read.
        return bool((r.get("map_lost") or r.get("map_read", r.get("map_hit"))) and not r.get("counted"))

    def fs_uncounted(r):
        # A volume whose boot sector failed in every copy is searched sector
        # by sector: the sectors that search could not read are counted.
        return bool(r.get("fs_lost") and not r.get("counted"))

    def wrong(r):
        return bool(untouched(r) or silent(r) or stopped(r) or r["unsaid"] or r["rc"] != 0 or r["asan"] or
                    map_unsaid(r) or fs_unsaid(r) or r.get("map_false") or map_uncounted(r) or fs_uncounted(r))

    print("== structures: %d volumes (reads failing over the structures that place the files; the medium answers "
          "every other read)" % len(rows))
    print("  %-6s %5s %6s %8s %9s %7s %7s %7s %7s %8s %7s  exit codes" % (
        "fs", "vols", "same", "changed", "untouched", "silent", "unsaid", "map", "fs", "stopped", "wrong"))
    print("  %-6s %5s %6s %8s %9s %7s %7s %7s %7s" % ("", "", "", "", "", "", "", "unsaid", "unsaid"))
    for k in STRUCTURE_KINDS:
        kr = [r for r in rows if r["kind"] == k]
        if not kr:
            continue
        codes = {}
        for r in kr:
            codes[str(r["rc"])] = codes.get(str(r["rc"]), 0) + 1
        print("  %-6s %5d %6d %8d %9d %7d %7d %7d %7d %8d %7d  %s" % (
            k, len(kr), sum(r["same"] for r in kr), sum(len(r["changed"]) for r in kr),
            sum(len(untouched(r)) for r in kr), sum(len(silent(r)) for r in kr),
            sum(len(r["unsaid"]) for r in kr), sum(1 for r in kr if map_unsaid(r)),
            sum(len(fs_unsaid(r)) for r in kr), sum(1 for r in kr if stopped(r)), sum(1 for r in kr if wrong(r)),
            ", ".join("%s: %d" % kv for kv in sorted(codes.items()))))
    cases = [r for r in rows if stopped(r)]
    print("said \"the source stopped responding\" (or exit 3) on a medium that answers: %d" % len(cases))
    for r in cases:
        print("  structures %d %s: %s: rc %s" % (r["volume"], r["kind"], r["damage"], r["rc"]))
    cases = [r for r in rows if (r["rc"] != 0 and not stopped(r)) or r["asan"]]
    print("other exit codes than 0, time-outs or sanitizer reports: %d" % len(cases))
    for r in cases:
        last = [l for l in r["stderr"].splitlines() if l.startswith("scan_bench")][-1:]
        print("  structures %d %s: %s: rc %s%s%s" % (r["volume"], r["kind"], r["damage"], r["rc"],
                                                     ", sanitizer" if r["asan"] else "",
                                                     "; " + last[0] if last else ""))
    cases = [(r, c) for r in rows for c in untouched(r)]
    print("untouched files changed: %d (in %d volumes)" % (len(cases), len({r["volume"] for r, _ in cases})))
    print_by_volume(cases)
    cases = [(r, c) for r in rows for c in silent(r)]
    print("changed files without a damage line (there at all): %d" % len(cases))
    print_by_volume(cases)
    cases = [r for r in rows if r["unsaid"]]
    print("unreadable folders not said (of the reads failed over a folder as well): %d" % len(cases))
    for r in cases:
        print("  structures %d %s: %s: %s" % (r["volume"], r["kind"], r["damage"],
                                              ", ".join("volume %d: %s" % tuple(s) for s in r["unsaid"])))
    cases = [r for r in rows if map_unsaid(r)]
    print("partition maps lost in every copy, not said (\"%s\"): %d" % (MAP_UNREAD_LINE.pattern, len(cases)))
    for r in cases:
        print("  structures %d %s: %s: lost %s" % (r["volume"], r["kind"], r["damage"], ", ".join(r["map_lost"])))
    cases = [r for r in rows if fs_unsaid(r)]
    print("volumes whose boot sector was lost in every copy, their file system not said (\"%s\"): %d" % (
        FS_UNREAD_LINE.pattern, sum(len(fs_unsaid(r)) for r in cases)))
    for r in cases:
        print("  structures %d %s: %s: volume %s%s" % (r["volume"], r["kind"], r["damage"],
                                                       ", ".join(map(str, fs_unsaid(r))),
                                                       "; said of volume %s" % r["fs_said"] if r["fs_said"] else ""))
    cases = [r for r in rows if r.get("map_false")]
    print("partition map said not read whole where no sector of it (nor sector 0) failed: %d" % len(cases))
    for r in cases:
        print("  structures %d %s: %s" % (r["volume"], r["kind"], r["damage"]))
    cases = [r for r in rows if r.get("map_hit")]
    print("partition map structures failed in one copy only (or the protective MBR), read from the other: %d "
          "(said not read whole: %d)" % (len(cases), sum(1 for r in cases if r["map_said"])))
    cases = [r for r in rows if map_uncounted(r)]
    print("partition map sectors failed in every copy or in the first one (which is always read), without "
          "\"N sectors could not be read\": %d" % len(cases))
    for r in cases:
        print("  structures %d %s: %s" % (r["volume"], r["kind"], r["damage"]))
    cases = [r for r in rows if fs_uncounted(r)]
    print("volumes whose boot sector was lost in every copy, without \"N sectors could not be read\": %d"
          % len(cases))
    for r in cases:
        print("  structures %d %s: %s" % (r["volume"], r["kind"], r["damage"]))
    cases = [r for r in rows if r.get("fs_other")]
    print("file systems said not read where the volume's boot sector read (may be right: its FATs or MFT lost): %d"
          % len(cases))
    for r in cases:
        print("  structures %d %s: %s: volume %s" % (r["volume"], r["kind"], r["damage"],
                                                     ", ".join(map(str, r["fs_other"]))))
    cases = [r for r in rows if wrong(r)]
    print("cases that went wrong: %d (untouched files lost, changed files without a damage line, partition map "
          "not said, file systems not said, unread sectors not counted)" % len(cases))
    for r in cases:
        notes = []
        if stopped(r) or r["rc"] != 0:
            notes.append("rc %s%s" % (r["rc"], ", said stopped" if r["stopped"] else ""))
        if r["unsaid"]:
            notes.append("%d folders not said" % len(r["unsaid"]))
        if r.get("map_false"):
            notes.append("map said falsely")
        if map_uncounted(r):
            notes.append("map sectors not counted")
        if fs_uncounted(r):
            notes.append("unread sectors of the searched volume not counted")
        print("  structures %d %s: %s: %d, %d, %s, %s%s" % (
            r["volume"], r["kind"], r["damage"], len(untouched(r)), len(silent(r)),
            "not said" if map_unsaid(r) else "said" if r.get("map_lost") else "-",
            "volume %s not said" % ", ".join(map(str, fs_unsaid(r))) if fs_unsaid(r) else
            "said" if r.get("fs_lost") else "-", "; " + "; ".join(notes) if notes else ""))
    print("by class of structure failed (a volume counts under each class it failed): volumes, lost in every "
          "copy, wrong (untouched lost, silent, unsaid, map or file system not said, stopped, exit not 0)")
    classes = sorted({c for r in rows for c in r["classes"]})
    for c in classes:
        cr = [r for r in rows if c in r["classes"]]
        bad = [r for r in cr if wrong(r)]
        print("  %-52s %4d %4d %4d%s" % (c, len(cr), sum(1 for r in cr if r["lost"]), len(bad),
                                          "  e.g. %s" % ", ".join("%s %d" % (r["kind"], r["volume"])
                                                                  for r in bad[:6]) if bad else ""))


def ranges_text(numbers):
    """1,2,3,5 as "1-3, 5"."""
    out, run_ = [], []
    for n in sorted(numbers):
        if run_ and n == run_[-1] + 1:
            run_.append(n)
            continue
        if run_:
            out.append("%d-%d" % (run_[0], run_[-1]) if len(run_) > 1 else "%d" % run_[0])
        run_ = [n]
    if run_:
        out.append("%d-%d" % (run_[0], run_[-1]) if len(run_) > 1 else "%d" % run_[0])
    return ", ".join(out)


def report_sweep(rows):
    """The sweep of dying media: each must end with exit 3 and the line, within
    30 s of its death."""
    if not rows:
        return

    def outcome(r):
        if r["asan"]:
            return "sanitizer report"
        if r["rc"] == "timeout":
            return "time-out (still running %d s after the death, or at the sweep's limit)" % LATE_KILL
        if r["after_death"] is None:
            return "ended before the death (rc %s)" % r["rc"]
        late = r["after_death"] > LATE
        if r["rc"] == 3 and r["stopped"]:
            return "exit 3 but %s s after the death" % r["after_death"] if late else "ok"
        if r["rc"] == 1 and r["unreadable_source"]:
            return "exit 1, \"cannot be read\"" + (" (late)" if late else "")
        return "exit %s%s%s" % (r["rc"], " with" if r["stopped"] else " without",
                                " the stopped line" + (" (late)" if late else ""))

    delay = rows[0].get("fail_delay")
    print("== dying-index: %d runs (each volume dies at each read index; it must end with exit 3 and \"the "
          "source stopped responding\" within %d s of the death; each failed read takes %d ms%s)" % (
              len(rows), LATE, delay or DEAD_DELAY_MS, "; read as loop devices" if rows[0].get("loop") else ""))
    print("  %-6s %5s %5s %6s  %s" % ("fs", "runs", "ok", "wrong", "seconds from death to exit: median, max"))
    for k in STRUCTURE_KINDS:
        kr = [r for r in rows if r["kind"] == k]
        if not kr:
            continue
        secs = sorted(r["after_death"] for r in kr if r["after_death"] is not None and r["rc"] != "timeout")
        print("  %-6s %5d %5d %6d  %s, %s" % (k, len(kr), sum(1 for r in kr if outcome(r) == "ok"),
                                             sum(1 for r in kr if outcome(r) != "ok"),
                                             secs[len(secs) // 2] if secs else "-", secs[-1] if secs else "-"))
    groups = {}
    for r in rows:
        o = outcome(r)
        if o != "ok":
            groups.setdefault((o, r["kind"]), []).append(r)
    print("runs that did not end as they should: %d" % sum(len(g) for g in groups.values()))
    for (o, kind), rs in sorted(groups.items()):
        lasts = sorted({r["last"] for r in rs if r["last"]})
        secs = [r["after_death"] for r in rs if r["after_death"] is not None]
        print("  %s: %s: read indices %s%s%s" % (kind, o, ranges_text(r["index"] for r in rs),
                                               "; seconds after the death up to %s" % max(secs) if secs else "",
                                               "; last line: %s" % lasts[0] if lasts else ""))


if __name__ == "__main__":
    main()
