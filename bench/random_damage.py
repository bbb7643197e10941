#!/usr/bin/env python3
"""Random damage of one structure at a time, on volumes made with the real tools.

    random_damage.py --scan-bench PATH --hfs-builder PATH [--count N] [--seed S]
                     [--jobs J] [--work DIR] [--keep] [--only I,J,...]

Builds once: a FAT32, a FAT16 and a FAT12 volume (mkfs.vfat and mtools), an
exFAT volume (mkfs.exfat, written through exfat-fuse on a loop device), an
NTFS volume (mkntfs, written through libntfs-3g by tests/fixtures/ntfs_edit.py),
an HFS Plus volume (the test builder make_hfs_image) and an MBR disk (sfdisk)
holding a FAT32 and an NTFS partition. Each holds photos of random noise in
folders, some deleted, one written into the holes deletion left. Every volume
is walked and saved once undamaged with scan_bench IMAGE --walk --out DIR: what
that save gives is the reference.

Then, for each of N volumes, a generator seeded with S + i picks a volume and
damages one structure of it: a boot sector field, a FAT entry (in one copy or
both), a directory entry or exFAT entry set (its checksum made good again or
not), a byte of the allocation bitmap, an MFT record, a run list, an index
entry, an HFS volume header field or a partition entry. The structure belongs
to one file or folder (then the file, or the folder and all below it, is
touched) or to the volume (then no file is). The damaged volume is walked and
saved the same way, and each file of the reference is compared: the same, or
changed (wrong bytes, cut, lengthened, not there at all), touched or not, with
or without a damage line of the save ("damaged: ..." on scan_bench's standard
error). HFS volumes are scanned by signature: there every reference file's
bytes must come back under any name.

Writes DIR/results.jsonl (one line a volume) and prints the figures: volumes,
crashes and time-outs, files unchanged, untouched files changed (with every
case; those whose reference save was marked damaged already, guesses before
any damage, counted apart), changed files without a damage line, and the
bytes written against the volume's size. Needs root (loop devices, FUSE) and the tools above.
"""
import argparse
import hashlib
import json
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
NTFS_EDIT = os.path.join(HERE, "..", "tests", "fixtures", "ntfs_edit.py")
MIB = 1 << 20


def run(args, **kw):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)


def md5(data):
    return hashlib.md5(data).hexdigest()


# ---------------------------------------------------------------- the volumes

def make_media(folder, count, seed):
    """count JPEG photos of noise, of 20 KB to 400 KB."""
    rng = random.Random(seed)
    os.makedirs(folder, exist_ok=True)
    paths = []
    for i in range(count):
        w = rng.choice([120, 200, 320, 480, 600])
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


def build_fat(work, name, mib, args, prefix, media, first=0):
    img = os.path.join(work, name + ".img")
    with open(img, "wb") as f:
        f.truncate(mib * MIB)
    run(["mkfs.vfat"] + args + ["-n", "CARD", img])
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1")
    files, later = layout(prefix, media, first)
    for d in ("/DCIM", "/DCIM/100CAM", "/DCIM/200CAM"):
        run(["mmd", "-i", img, "::" + d], env=env)
    for p, m, _ in files:
        run(["mcopy", "-i", img, m, "::" + p], env=env)
    for p, m, dl in files:
        if dl:
            run(["mdel", "-i", img, "::" + p], env=env)
    run(["mcopy", "-i", img, later[1], "::" + later[0]], env=env)
    return img, files + [later]


def build_exfat(work, name, mib, prefix, media):
    img = os.path.join(work, name + ".img")
    with open(img, "wb") as f:
        f.truncate(mib * MIB)
    loop = subprocess.check_output(["losetup", "-f", "--show", img]).decode().strip()
    mnt = tempfile.mkdtemp(dir=work)
    files, later = layout(prefix, media)
    try:
        run(["mkfs.exfat", "-L", "CARD", loop])
        run(["mount.exfat-fuse", loop, mnt])
        try:
            for d in ("/DCIM", "/DCIM/100CAM", "/DCIM/200CAM"):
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


def build_ntfs(work, name, mib, prefix, media, first=0):
    img = os.path.join(work, name + ".img")
    with open(img, "wb") as f:
        f.truncate(mib * MIB)
    run(["mkntfs", "-F", "-f", "-q", "-c", "4096", "-L", "CARD", img])
    files, later = layout(prefix, media, first)
    cmds = ["mkdir\t/DCIM\twin", "mkdir\t/DCIM/100CAM\twin", "mkdir\t/DCIM/200CAM\twin"]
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
                                    folder=True, deleted=deleted, below=[])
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
                                deleted=deleted, below=[])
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
    def __init__(self, b):
        self.b = b
        self.fatoff, self.fatlen, self.heap, self.count, self.root = struct.unpack_from("<IIIII", b, 80)
        self.bps, self.spc = 1 << b[108], 1 << b[109]
        self.cb = self.bps * self.spc
        self.bitmap = None

    def coff(self, c):
        return (self.heap + (c - 2) * self.spc) * self.bps

    def get(self, c):
        return struct.unpack_from("<I", self.b, self.fatoff * self.bps + c * 4)[0]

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
                            deleted=deleted, below=[])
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


# ------------------------------------------------------------ walk and save

def scan(bench, img, out):
    if os.path.exists(out):
        shutil.rmtree(out)
    try:
        p = subprocess.run(["taskset", "-c", "2-7", bench, img, "--walk", "--out", out], capture_output=True,
                           text=True, errors="replace", timeout=300,
                           env=dict(os.environ, QT_QPA_PLATFORM="offscreen", ASAN_OPTIONS="detect_leaks=0"))
    except subprocess.TimeoutExpired:
        return dict(rc="timeout", files={}, damaged=[], stderr="")
    files = {}
    for root, _, names in os.walk(out):
        for n in names:
            path = os.path.join(root, n)
            with open(path, "rb") as f:
                data = f.read()
            files[os.path.relpath(path, out)] = (len(data), md5(data))
    damaged = [l[len("damaged: "):] for l in p.stderr.splitlines() if l.startswith("damaged: ")]
    return dict(rc=p.returncode, files=files, damaged=damaged, stderr=p.stderr[-2000:])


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
    for rel, (size, h) in ref["files"].items():
        key = file_key(rel)
        is_touched = key in touched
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
        # A file whose reference save already carried a damage line was a
        # guess before any damage (a deleted file whose clusters a later one
        # took): another guess is no loss of an intact file.
        case = dict(file=rel, how=how, touched=is_touched, line=line,
                    guess=has_damage_line(rel, ref["damaged"]))
        res["changed"].append(case)
        if how != "not at all" and not line:
            res["silent"].append(case)
    return res


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--scan-bench", required=True)
    ap.add_argument("--hfs-builder", required=True)
    ap.add_argument("--count", type=int, default=300)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--jobs", type=int, default=3)
    ap.add_argument("--work", default=None)
    ap.add_argument("--keep", action="store_true")
    ap.add_argument("--only", default=None,
                    help="comma-separated volume numbers: damage and walk only these (of the same seed)")
    a = ap.parse_args()
    work = a.work or tempfile.mkdtemp(prefix="random-damage-")
    os.makedirs(work, exist_ok=True)
    media = make_media(os.path.join(work, "media"), 12, a.seed)
    vols = {}
    img, files = build_fat(work, "fat32", 64, ["-F", "32", "-s", "1"], "F", media)
    vols["fat32"] = dict(img=img, files=files)
    img, files = build_fat(work, "fat16", 32, ["-F", "16", "-s", "4"], "S", media)
    vols["fat16"] = dict(img=img, files=files)
    img, files = build_fat(work, "fat12", 8, ["-F", "12", "-s", "8"], "T", media[:6])
    vols["fat12"] = dict(img=img, files=files)
    img, files = build_exfat(work, "exfat", 64, "E", media)
    vols["exfat"] = dict(img=img, files=files)
    img, files = build_ntfs(work, "ntfs", 48, "N", media)
    vols["ntfs"] = dict(img=img, files=files)
    hfsmedia = os.path.join(work, "hfsmedia")
    os.makedirs(hfsmedia, exist_ok=True)
    for m in media[:5]:
        shutil.copy(m, hfsmedia)
    img = os.path.join(work, "hfs.img")
    run([a.hfs_builder, img, "16", hfsmedia, "4096"])
    vols["hfs"] = dict(img=img, files=[])
    pfat, pfiles = build_fat(work, "part-fat", 40, ["-F", "32", "-s", "1"], "M", media)
    pntfs, nfiles = build_ntfs(work, "part-ntfs", 40, "W", media, 100)
    vols["mbr"] = dict(img=build_mbr(work, pfat, pntfs), files=pfiles + nfiles)
    for name, v in vols.items():
        v["ref"] = scan(a.scan_bench, v["img"], os.path.join(work, "ref-" + name))
        v["refdir"] = os.path.join(work, "ref-" + name)
        print("%s: %d files in the reference save, rc %s" % (name, len(v["ref"]["files"]), v["ref"]["rc"]),
              flush=True)

    kinds = ["fat32", "fat32", "fat16", "fat12", "exfat", "exfat", "ntfs", "ntfs", "hfs", "mbr"]

    def one(i):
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
        row = dict(volume=i, kind=kind, damage=what, touched=sorted("/".join(k) for k in touched), rc=got["rc"],
                   asan="AddressSanitizer" in got["stderr"] or "runtime error" in got["stderr"],
                   same=res["same"], changed=res["changed"], silent=res["silent"], written=written,
                   size=len(b), damaged=got["damaged"])
        if not a.keep:
            os.remove(img)
            shutil.rmtree(out, ignore_errors=True)
        return row

    rows = []
    with ThreadPoolExecutor(a.jobs) as pool, open(os.path.join(work, "results.jsonl"), "w") as log:
        which = [int(x) for x in a.only.split(",")] if a.only else range(a.count)
        for row in pool.map(one, which):
            rows.append(row)
            log.write(json.dumps(row) + "\n")
            log.flush()
    report(rows)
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


if __name__ == "__main__":
    main()
