#!/usr/bin/env python3
"""Holds the FAT, exFAT and NTFS walks against the file systems' own tools.

    fs_differential.py --scan-bench PATH --fs fat|exfat|ntfs[,...] --seeds A-B|A,B,...
                       [-j JOBS] [--keep DIR] [--quiet] [--short] [--maps | --lost-maps] [--allow FILE]

Each seed makes one volume of a random shape with the real tools (mkfs.vfat
and mtools; mkfs.exfat and exfat-fuse; mkntfs and ntfs-3g): the disk it lies
on (bare, or with clusters of 4 KiB and more in one partition of a copy of a
disk of 4096-byte sectors, its volume made in those sectors, with an MBR, a
primary or a logical partition, or a GUID table, by sfdisk), its cluster size,
label, a tree wide or deep, names of 1 to 255 characters in several scripts
(at most 255 bytes of UTF-8, the limit of the copies the tools make here),
attributes, dates at and near the limits, extensions of types the walks
list, fragmented files and files deleted
after others were written. scan_bench walks it (--walk --list), and every
live file is compared with the tools' view (mcopy of the whole volume, or
the FUSE mount): path, bytes and modification date to the volume's precision
(FAT 2 s, exFAT 10 ms, NTFS 100 ns). Every deleted file that fls still lists
must be found deleted under its path; its bytes are compared where icat
gives back what was written. A mismatch prints one line

    MISMATCH fs=F seed=S shape=... kind=K path=P: detail [class]

and the run ends with one summary line per file system. The class is a
guess from the shape (a known fault, or "tool" where the tools disagree with
what was written and we agree with it); "new" where nothing explains it.
With --short each disk is walked again as the short copies a failing
drive leaves (short_copies.py beside this file): less its last sector, less
its volume's last sector where the disk goes on past it, cut inside its
volume, and cut inside a file's data. Every file whose bytes, and what places
them, lie wholly inside a copy must come back from it as from the whole disk,
by our own walk of the whole disk: the same path and bytes, not marked
damaged (kinds "short missing", "short bytes", "short damaged", "short walk"
where the walk of the copy failed). Every file the copy's end cuts (placed
inside, its data reaching past the end) must come back with every byte the
copy holds of it, from its start up to the first byte it does not hold, as
written, and marked (kinds "short cut missing", "short cut bytes", "short cut
mark"). The summary tells how many of those files fls still lists in the
copies, and how many files the copies cut. With --maps every volume of 512-byte sectors lies on a disk partitioned as
Windows, Linux and the partitioning tools leave disks (map_shapes.py beside this file:
GUID tables whose first entry is no data partition, entries deleted in place, more than 4
and more than 128 entries, a hybrid MBR, an MBR over an old GUID table, a Linux extended
partition), and its short copies are also cut early inside the volume. With --lost-maps the disks
are of map_shapes.LOST_KINDS instead: GUID entries away from sector 2, a GUID table without its
primary header (whose short copies are searched for their volumes), maps wiped (sector 0, both GUID
headers), blank and reserved partitions before the volume. Every walk of a whole disk of a map
shape must say nothing of a file system that could not be read, and of its map only where it was
wiped (kinds "said damaged", "map said", "map unsaid"). Exits 1 when any
mismatch is neither a tool's nor of a class
--allow names, 2 when a volume could not be made or walked. Needs root (loop
devices and FUSE mounts).
"""

import argparse
import ctypes
import hashlib
import os
import random
import re
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ProcessPoolExecutor

import map_shapes
from short_copies import compare_short

ENV = dict(os.environ, TZ="UTC", LC_ALL="C.UTF-8", MTOOLS_SKIP_CHECK="1", ASAN_OPTIONS="detect_leaks=0",
           QT_QPA_PLATFORM="offscreen")
NS = 1_000_000_000
EPOCH_1980 = 315532800                 # 1980-01-01 00:00:00 UTC
LAST_FAT = 4354819198                  # 2107-12-31 23:59:58 UTC
NTFS_ZERO = -11644473600               # 1601-01-01 00:00:00 UTC, FILETIME 0
LEAP_2100 = 4107542400 * 1_000_000_000  # 2100-03-01 00:00:00 UTC

# Letters of several scripts (none a FAT, exFAT or NTFS name may not hold).
SCRIPTS = {
    "ascii": "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-+=,;{}()!#$%&'@^`~ ",
    "latin": "àáâãäåæçèéêëìíîïñòóôõöøùúûüýÿßœÀÉÎÕÜŒĳŁłŒ",
    "greek": "αβγδεζηθικλμνξοπρστυφχψωΑΒΓΔΘΛΞΠΣΦΨΩάέήίόύώ",
    "cyrillic": "абвгдежзийклмнопрстуфхцчшщъыьэюяАБВГДЖЗИЙЛПФЦЧШЩЭЮЯё",
    "cjk": "日本語写真東京大阪花火猫犬山川海空雲雨雪風光影春夏秋冬",
    "hebrew": "אבגדהוזחטיכלמנסעפצקרשת",
    "emoji": "\U0001F600\U0001F4F7\U0001F3B5\U0001F30A\U0001F431\U0001F680",
}


def sh(args, check=True, **kw):
    return subprocess.run(args, env=ENV, check=check, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)


def sha1(data):
    return hashlib.sha1(data).hexdigest()


# --- Shapes ----------------------------------------------------------------------------------

def make_name(rng, length, taken, ext="", scripts=tuple(SCRIPTS), bad=None):
    """A name of about length characters, unique in its folder without regard to case (and not
    one bad refuses). A length whose names are all taken (a crowded folder of one-letter names)
    grows after a hundred tries, one character every ten, so every shape is made."""
    for attempt in range(400):
        if attempt >= 100 and attempt % 10 == 0:
            length += 1
        script = SCRIPTS[rng.choice(scripts)]
        body = "".join(rng.choice(script) for _ in range(max(1, length - len(ext))))
        name = (body.strip(" .") or "x") + ext
        while len(name.encode()) > 255:
            name = name[:-len(ext) - 1].rstrip(" .") + ext if ext else name[:-1].rstrip(" .")
        if name and name.upper() not in taken and not name.startswith("._") and not (bad and bad(name)):
            taken.add(name.upper())
            return name
    raise RuntimeError("no free name")


def file_size(rng, cluster):
    pick = rng.random()
    if pick < 0.08:
        return 0
    if pick < 0.4:
        return rng.randint(1, cluster)
    if pick < 0.6:
        return cluster * rng.randint(1, 4) + rng.choice([-1, 0, 1])
    if pick < 0.97:
        return rng.randint(1, 24 * 1024)
    return rng.randint(64 * 1024, 256 * 1024)


def pick_date(rng, fs):
    """Modification time in ns; None for a FAT date word of 0 (set afterwards)."""
    pick = rng.random()
    if fs == "exfat" and pick >= 0.15:
        return rng.randint(EPOCH_1980, LAST_FAT) * NS
    if fs == "ntfs":
        if pick < 0.05:
            return NTFS_ZERO * NS
        if pick < 0.1:
            return 0
        if pick < 0.13:
            return 253402300799 * NS + 9_999_999 * 100          # 9999-12-31 23:59:59.9999999
        return rng.randint(EPOCH_1980, 4102444800) * NS + rng.randrange(10_000_000) * 100
    if fs == "fat" and pick < 0.05:
        return None
    if pick < 0.1:
        return EPOCH_1980 * NS
    if pick < 0.15:
        return LAST_FAT * NS
    return rng.randint(EPOCH_1980 // 2, LAST_FAT // 2) * 2 * NS


def make_shape(fs, seed, maps=None):
    rng = random.Random(f"{fs}-{seed}")
    s = {"fs": fs, "seed": seed, "features": [], "maps": maps}
    if fs == "fat":
        bits = rng.choice([12, 16, 32])
        spc = 1 << rng.randrange(7)
        lo, hi = {12: (60, 4000), 16: (4200, 65000), 32: (65700, 90000)}[bits]
        clusters = lo + int((hi - lo) * rng.random() ** 4)
        s.update(bits=bits, cluster=512 * spc, clusters=clusters)
        s["label"] = "".join(rng.choice("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ") for _ in range(rng.randint(1, 11))
                             ).strip() if rng.random() < 0.7 else ""
    else:
        if fs == "exfat":
            s["cluster"] = 512 << rng.randrange(9)           # 512 B to 128 KiB
            alphabet = SCRIPTS["ascii"] + SCRIPTS["greek"] + SCRIPTS["cjk"]
            s["label"] = "".join(rng.choice(alphabet) for _ in range(rng.randint(1, 11))).strip() \
                if rng.random() < 0.7 else ""
        else:
            s["cluster"] = 512 << rng.randrange(8)           # 512 B to 64 KiB
            s["label"] = "".join(rng.choice(SCRIPTS["ascii"] + SCRIPTS["latin"]) for _ in range(rng.randint(1, 32))
                                 ).strip() if rng.random() < 0.7 else ""
    cluster = s["cluster"]
    # mtools 4.0 drops characters beyond the 16-bit plane from the names it writes.
    scripts = tuple(k for k in SCRIPTS if fs != "fat" or k != "emoji")
    files, folders = [], []                 # files: dicts; folders: paths in order of making
    taken = {"": set()}

    # mtools 4.0 writes a broken short entry for a long name with "~" near its 8th character,
    # and finds some names with a "~" no more: no such folders, nor fragments to delete.
    def tilde(name):
        return fs == "fat" and "~" in name

    def folder(parent, length=None):
        name = make_name(rng, length or rng.randint(1, 24), taken[parent], scripts=scripts, bad=tilde)
        while fs == "fat" and short_beyond_ascii(name):     # mtools finds no such folder again
            name = make_name(rng, length or rng.randint(1, 24), taken[parent], scripts=scripts, bad=tilde)
        path = f"{parent}/{name}" if parent else name
        folders.append(path)
        taken[path] = set()
        return path

    def add(parent, length=None, size=None, date="pick", ext=None, scripts=scripts, bad=None):
        # The walks list the files of the enabled types, by extension.
        ext = ext if ext is not None else rng.choice([".JPG", ".jpg", ".mp4", ".CR2", ".MOV", ".Png", ".mp3"])
        name = make_name(rng, length or rng.choice([rng.randint(1, 12), rng.randint(1, 40), rng.randint(1, 255)]),
                         taken[parent], ext, scripts, bad)
        f = {"path": f"{parent}/{name}" if parent else name, "seed": rng.randrange(1 << 30),
             "size": file_size(rng, cluster) if size is None else size,
             "mtime": pick_date(rng, fs) if date == "pick" else date, "attrs": ""}
        if fs != "exfat" and rng.random() < 0.25:
            f["attrs"] = rng.choice(["r", "h", "s", "rh", "rhs", "-a"] if fs == "fat" else ["r", "h", "s", "rhs"])
        files.append(f)
        return f

    # A FAT12 or FAT16 root folder has room for a fixed number of entries.
    roots = [] if fs == "fat" and s["bits"] != 32 else [""]
    for _ in range(rng.randint(0, 12)):
        add("")
    top = [folder("") for _ in range(rng.randint(1, 4))]
    for t in top:
        for _ in range(rng.randint(0, 10)):
            add(t)
    if rng.random() < 0.25:                                 # wide: one folder of many files
        s["features"].append("wide")
        w = folder(rng.choice(roots + top))
        budget = max(100, min(3000, s.get("clusters", 1 << 30) // 3))
        # Camera names, some with long names beside them (a few in other scripts: every
        # one of those makes mtools search its folder for a free short name).
        first = rng.randint(1, 9000)
        for i in range(rng.randint(100, budget)):
            size = rng.randint(0, min(cluster, 4096))
            pick = rng.random()
            if pick < 0.8:
                taken[w].add(f"IMG_{first + i:04d}.JPG")
                files.append({"path": f"{w}/IMG_{first + i:04d}.JPG", "seed": rng.randrange(1 << 30), "size": size,
                              "mtime": pick_date(rng, fs), "attrs": ""})
            elif pick < 0.98:
                add(w, length=rng.randint(9, 60), size=size, ext=".JPG", scripts=("ascii",))
            else:
                add(w, size=size, ext=".jpg")
    if rng.random() < 0.25:                                 # deep: a chain of folders
        s["features"].append("deep")
        p = rng.choice(top)
        for _ in range(rng.randint(5, 40)):
            p = folder(p, rng.randint(1, 12))
            if rng.random() < 0.4:
                add(p)
    if rng.random() < 0.3:                                  # long names, many entries each
        s["features"].append("long")
        p = rng.choice(roots + top)
        for _ in range(rng.randint(5, 40)):
            add(p, length=rng.randint(200, 255), size=rng.randint(0, 3000))
    s["files"], s["folders"] = files, folders
    # Fragments: small files, every other deleted, then bigger ones into the gaps.
    s["frag"] = None
    if rng.random() < 0.35:
        s["features"].append("frag")
        p = rng.choice(top)
        small = [add(p, size=rng.randint(1, 2) * cluster, date="pick", ext=".JPG", scripts=("ascii",), bad=tilde)
                 for _ in range(rng.randint(4, 20))]
        for f in small:
            files.remove(f)
        big = [dict(add(p, size=cluster * rng.randint(3, 6) + rng.randint(0, cluster - 1), ext=".MOV"))
               for _ in range(len(small) // 2)]
        for f in big:
            files.remove(next(g for g in files if g["path"] == f["path"]))
        s["frag"] = {"small": small, "big": big}
    # Files deleted at the end, after the others were written.
    live = [f for f in files if not tilde(f["path"].rsplit("/", 1)[-1])]    # mdel finds some no more
    s["delete"] = [f["path"] for f in rng.sample(live, min(len(live), rng.randint(0, 12)))]
    total = sum(((f["size"] + cluster - 1) // cluster) * cluster for f in files)
    total += sum((f["size"] + cluster) for part in (s["frag"] or {}).values() for f in part)
    total += (len(folders) + 8) * cluster * 4 + len(files) * 256
    if fs == "fat":
        # Not enough room: the shape keeps its clusters and drops files.
        room = s["clusters"] * cluster * 0.6
        while total > room and files:
            f = files.pop()
            total -= ((f["size"] + cluster - 1) // cluster) * cluster
            s["delete"] = [d for d in s["delete"] if d != f["path"]]
    else:
        s["bytes"] = max(8 << 20, 2 * total + 64 * cluster + (4 << 20))
        s["bytes"] = (s["bytes"] + (1 << 20) - 1) >> 20 << 20
    # The disk the volume lies on, drawn apart from the rest so a seed's volume stays what it was:
    # a volume of clusters of 4 KiB or more may be made in 4096-byte sectors and lie in a copy of
    # a disk of such sectors, whose MBR or GUID table counts them.
    s["disk"], s["sector"] = "bare", 512
    if cluster >= 4096:
        pick = random.Random(f"{fs}-{seed}-disk").random()
        s["disk"] = "mbr4k" if pick < 0.2 else "mbr4k-logical" if pick < 0.35 else "gpt4k" if pick < 0.55 else "bare"
        s["sector"] = 512 if s["disk"] == "bare" else 4096
    # With --maps (--lost-maps) a volume of 512-byte sectors lies on a disk partitioned as the tools
    # leave disks (whose map was moved, lost or wiped).
    if maps and s["disk"] == "bare":
        s["disk"] = map_shapes.pick(fs, seed, maps)
    return s


def content(f):
    return random.Random(f["seed"]).randbytes(f["size"])


def describe(s):
    parts = [s["fs"] + (str(s["bits"]) if s["fs"] == "fat" else ""), f"cluster={s['cluster']}"]
    if s["fs"] == "fat":
        parts.append(f"clusters={s['clusters']}")
    else:
        parts.append(f"bytes={s['bytes']}")
    parts.append(f"files={len(s['files'])}")
    if s["disk"] != "bare":
        parts.append(s["disk"])
    parts += s["features"]
    return ",".join(parts)


# --- Building --------------------------------------------------------------------------------

def stage(s, root, which):
    """Writes files (list) under root with their dates; returns nothing."""
    for f in which:
        p = os.path.join(root, f["path"])
        os.makedirs(os.path.dirname(p), exist_ok=True)
        with open(p, "wb") as out:
            out.write(content(f))


def date_files(root, which):
    for f in which:
        if f["mtime"] is not None:
            os.utime(os.path.join(root, f["path"]), ns=(f["mtime"], f["mtime"]))


def build_fat(s, img, work):
    ss = s["sector"]
    spc = s["cluster"] // ss
    bits, clusters = s["bits"], s["clusters"]
    fat_sectors = ((clusters + 2) * bits // 8 + ss - 1) // ss + 1
    reserved = 32 if bits == 32 else 1
    root = 0 if bits == 32 else 512 * 32 // ss
    with open(img, "wb") as out:
        out.truncate((reserved + 2 * fat_sectors + root + clusters * spc) * ss)
    args = ["mkfs.vfat", "-F", str(bits), "-s", str(spc), "-S", str(ss), "-i", "1234abcd"]
    if bits != 32:
        args += ["-r", "512"]
    if s["label"]:
        args += ["-n", s["label"]]
    sh(args + [img])
    src = os.path.join(work, "src")

    def put(which):
        # One mcopy per folder: mtools names each file after its source.
        by_folder = {}
        for f in which:
            by_folder.setdefault(os.path.dirname(f["path"]), []).append(f)
        for folder, group in by_folder.items():
            mmd_all(folder)
            target = "::/" + folder + ("/" if folder else "")
            for i in range(0, len(group), 400):
                part = [os.path.join(src, f["path"]) for f in group[i:i + 400]]
                # mtools 4.0 sometimes finds no room in a FAT32 root folder that has to grow
                # while it copies many files at once; one at a time it finds it.
                # mtools 4.0 may spin for ever on a name in a crowded folder ("ĳ.jpg"): such a
                # volume is not made.
                if sh(["mcopy", "-m", "-o", "-i", img] + part + [target], check=False, timeout=300).returncode:
                    for one in part:
                        sh(["mcopy", "-m", "-o", "-i", img, one, target], timeout=300)

    made = set()

    def mmd_all(folder):
        parts = folder.split("/") if folder else []
        for i in range(1, len(parts) + 1):
            p = "/".join(parts[:i])
            if p not in made:
                sh(["mmd", "-i", img, "::/" + p])
                made.add(p)

    # Every folder at once, parents first: one mmd instead of one a folder.
    if s["folders"]:
        sh(["mmd", "-i", img] + ["::/" + p for p in s["folders"]])
        made.update(s["folders"])
    stage(s, src, s["files"])
    date_files(src, s["files"])
    put(s["files"])
    if s["frag"]:
        stage(s, src, s["frag"]["small"])
        date_files(src, s["frag"]["small"])
        put(s["frag"]["small"])
        gone = s["frag"]["small"][1::2]
        sh(["mdel", "-i", img] + ["::/" + f["path"] for f in gone])
        if bits == 32:
            forget_free_hint(img)
        stage(s, src, s["frag"]["big"])
        date_files(src, s["frag"]["big"])
        put(s["frag"]["big"])
    # mtools finds some names it wrote itself no more (an 8.3 name of letters beyond ASCII):
    # those files keep their attributes, or stay live.
    # One mattrib for the files of one set of attributes; where it fails, one a file to find which.
    by_attrs = {}
    for f in live_files(s):
        if f["attrs"]:
            by_attrs.setdefault(f["attrs"], []).append(f)
    for a, group in by_attrs.items():
        flags = ["-a"] if a == "-a" else ["+" + c for c in a]
        if not sh(["mattrib", "-i", img] + flags + ["::/" + f["path"] for f in group], check=False).returncode:
            continue
        for f in group:
            if sh(["mattrib", "-i", img] + flags + ["::/" + f["path"]], check=False).returncode:
                f["attrs"] = ""
    if s["delete"] and sh(["mdel", "-i", img] + ["::/" + p for p in s["delete"]], check=False).returncode:
        s["delete"] = [p for p in s["delete"] if sh(["mdir", "-i", img, "::/" + p], check=False).returncode]
    # Names and numbers stay as they are when dates are zeroed: the listing serves the comparison too.
    s["fls"] = fls(img)
    zero_dates(s, img)


def forget_free_hint(img):
    with open(img, "r+b") as f:
        boot = f.read(512)
        fsinfo = struct.unpack_from("<H", boot, 48)[0]
        f.seek(fsinfo * struct.unpack_from("<H", boot, 11)[0] + 492)
        f.write(b"\xff\xff\xff\xff")


def zero_dates(s, img):
    """Sets the modification date and time words of the files dated None to 0, finding each
    short entry by its sleuthkit number (entry slot counted from the root folder's first sector)."""
    want = [f for f in live_files(s) if f["mtime"] is None]
    if not want:
        return
    with open(img, "rb") as fh:
        boot = fh.read(512)
    reserved, nfats, bps = struct.unpack_from("<H", boot, 14)[0], boot[16], struct.unpack_from("<H", boot, 11)[0]
    fat16 = struct.unpack_from("<H", boot, 22)[0]
    if fat16:
        root_sector = reserved + nfats * fat16
    else:
        fat32 = struct.unpack_from("<I", boot, 36)[0]
        root_cluster = struct.unpack_from("<I", boot, 44)[0]
        root_sector = reserved + nfats * fat32 + (root_cluster - 2) * boot[13]
    # fls gives an 8.3 name's letters beyond ASCII as "^" (two files may share a path), and hangs
    # the long name of an entry mtools wrote broken ("~" in the name) on the next entry: such
    # files keep their dates.
    numbers, shared = {}, set()
    listing, r = s["fls"]
    if r.returncode:                     # the deleted names' walk failed: the live ones alone
        listing, r = fls(img, "-u")
        r.check_returncode()
    for kind, number, path in listing:
        if kind.startswith("r/r") and not number.startswith("*"):
            if path in numbers:
                shared.add(path)
            numbers[path] = int(number.strip("* "))
    with open(img, "r+b") as fh:
        for f in want:
            n = numbers.get(f["path"])
            if n is None or f["path"] in shared or "~" in f["path"].rsplit("/", 1)[-1]:
                f["mtime_unset"] = True
                continue
            at = root_sector * bps + (n - 3) * 32
            fh.seek(at)
            entry = fh.read(32)
            if len(entry) < 32 or entry[11] & 0x18 or entry[0] in (0, 0xE5):
                f["mtime_unset"] = True
                continue
            fh.seek(at + 22)
            fh.write(b"\0\0\0\0")


class Loop:
    """A loop device over img with sectors of sector_size bytes."""

    def __init__(self, img, sector_size=512):
        self.device = sh(["losetup", "--sector-size", str(sector_size), "--find", "--show", img]
                         ).stdout.decode().strip()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        sh(["losetup", "-d", self.device], check=False)


class Mount:
    """A FUSE mount of img (exFAT through a loop device) that waits for its driver to finish."""

    def __init__(self, fs, img, where):
        self.fs, self.img, self.where, self.loop = fs, img, where, None
        os.makedirs(where, exist_ok=True)
        if fs == "exfat":
            self.loop = sh(["losetup", "--find", "--show", img]).stdout.decode().strip()
            args = ["mount.exfat-fuse", "-d", self.loop, where]
        else:
            args = ["ntfs-3g", "-o", "no_detach", img, where]
        self.proc = subprocess.Popen(args, env=ENV, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(400):
            if os.path.ismount(where) or self.proc.poll() is not None:
                break
            time.sleep(0.025)
        if not os.path.ismount(where):
            self.close()
            raise RuntimeError(f"{args[0]} did not mount {img}")

    def close(self):
        if os.path.ismount(self.where):
            sh(["fusermount", "-u", self.where], check=False)
        try:
            self.proc.wait(timeout=120)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        if self.loop:
            sh(["losetup", "-d", self.loop], check=False)
            self.loop = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def syncfs(path):
    """Flushes the file system path is on, and no other (sync(2) would flush every disk of the machine)."""
    fd = os.open(path, os.O_RDONLY)
    try:
        if ctypes.CDLL(None, use_errno=True).syncfs(fd):
            raise OSError(ctypes.get_errno(), "syncfs " + path)
    finally:
        os.close(fd)


def set_ntfs_attrs(path, attrs):
    value = 0x20 if "-a" not in attrs else 0
    for c, bit in (("r", 1), ("h", 2), ("s", 4)):
        if c in attrs:
            value |= bit
    os.setxattr(path, "system.ntfs_attrib_be", struct.pack(">I", value))


def build_fuse(s, img, work):
    with open(img, "wb") as out:
        out.truncate(s["bytes"])
    if s["fs"] == "exfat":
        args = ["mkfs.exfat", "-c", str(s["cluster"])] + (["-L", s["label"]] if s["label"] else [])
    else:
        args = ["mkntfs", "-F", "-Q", "-q", "-s", str(s["sector"]), "-c", str(s["cluster"])] + \
               (["-L", s["label"]] if s["label"] else [])
    if s["fs"] == "exfat" and s["sector"] != 512:
        # mkfs.exfat takes the sector size of the device it formats.
        with Loop(img, s["sector"]) as loop:
            sh(args + [loop.device])
    else:
        sh(args + [img])
    mnt = os.path.join(work, "mnt")
    with Mount(s["fs"], img, mnt):
        for p in s["folders"]:
            os.makedirs(os.path.join(mnt, p), exist_ok=True)
        stage(s, mnt, s["files"])
        if s["frag"]:
            stage(s, mnt, s["frag"]["small"])
            for f in s["frag"]["small"][1::2]:
                os.remove(os.path.join(mnt, f["path"]))
            syncfs(mnt)
            stage(s, mnt, s["frag"]["big"])
        for p in s["delete"]:
            os.remove(os.path.join(mnt, p))
        kept = live_files(s)
        date_files(mnt, kept)
        if s["fs"] == "ntfs":
            for f in kept:
                if f["attrs"]:
                    set_ntfs_attrs(os.path.join(mnt, f["path"]), f["attrs"])


BASIC_DATA = "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7"


def build_disk(s, img, work):
    """The image scan_bench walks: the volume itself where it is bare, else a copy of a disk of
    4096-byte sectors that holds it at 1 MiB (a primary partition, or one behind an extended one
    from 1 MiB at 2 MiB) or at 1 MiB of a GUID table, partitioned by sfdisk on a loop device of
    those sectors. The tools read the volume on its own."""
    if s["disk"] == "bare":
        return img
    if map_shapes.is_shape(s["disk"]):
        return map_shapes.build(s, img, work)
    sectors = (os.path.getsize(img) + 4095) // 4096
    start = 512 if s["disk"] == "mbr4k-logical" else 256
    disk = os.path.join(work, "disk.img")
    with open(disk, "wb") as out:
        out.truncate((start + sectors + 256) * 4096)
    kind = {12: "1", 16: "6", 32: "c"}[s["bits"]] if s["fs"] == "fat" else "7"
    if s["disk"] == "gpt4k":
        script = f"label: gpt\nstart={start}, size={sectors}, type={BASIC_DATA}\n"
    elif s["disk"] == "mbr4k-logical":
        script = f"label: dos\nstart=256, size={sectors + 256}, type=5\nstart={start}, size={sectors}, type={kind}\n"
    else:
        script = f"label: dos\nstart={start}, size={sectors}, type={kind}\n"
    with Loop(disk, 4096) as loop:
        sh(["sfdisk", "-q", loop.device], input=script.encode())
    sh(["dd", f"if={img}", f"of={disk}", "bs=1M", "oflag=seek_bytes", f"seek={start * 4096}", "conv=notrunc,sparse",
        "status=none"])
    return disk


def live_files(s):
    gone = set(s["delete"])
    frag = (s["frag"]["small"][0::2] + s["frag"]["big"]) if s["frag"] else []
    return [f for f in s["files"] + frag if f["path"] not in gone]


def deleted_files(s):
    frag = s["frag"]["small"][1::2] if s["frag"] else []
    byname = {f["path"]: f for f in s["files"] + frag}
    return [byname[p] for p in s["delete"]] + frag


# --- What the tools see ----------------------------------------------------------------------

def tree_of(root):
    """{path: (size, sha1, mtime_ns)} of the files below root; None for what the driver shows as
    no plain file (ntfs-3g shows a system file of 0 to 1 bytes as a FIFO or a device)."""
    out = {}
    for folder, _, names in os.walk(root):
        for n in names:
            p = os.path.join(folder, n)
            if not stat.S_ISREG(os.lstat(p).st_mode):
                out[os.path.relpath(p, root)] = None
                continue
            with open(p, "rb") as fh:
                data = fh.read()
            out[os.path.relpath(p, root)] = (len(data), sha1(data), os.stat(p).st_mtime_ns)
    return out


def tools_live(s, img, work):
    if s["fs"] == "fat":
        out = os.path.join(work, "mcopy")
        os.makedirs(out)
        r = sh(["mcopy", "-s", "-m", "-n", "-i", img, "::/*", out + "/"], check=False)
        if r.returncode and os.listdir(out) == [] and live_files(s):
            raise RuntimeError("mcopy: " + r.stderr.decode(errors="replace").strip())
        return tree_of(out)
    with Mount(s["fs"], img, os.path.join(work, "mnt")) as m:
        return tree_of(m.where)


def fls(img, *flags):
    """([(kind, number, path)] of every name fls lists, live and deleted (a deleted one's number
    starts with "*"), fls's run): one listing serves every question asked of it, as each fls
    costs a start."""
    r = sh(["fls", "-r", "-p", *flags, img], check=False)
    lines = r.stdout.decode(errors="replace").splitlines()
    if r.returncode and not r.stdout.endswith(b"\n"):
        lines = lines[:-1]               # fls stopped (it asserts on some exFAT sets) within a line
    out = []
    for line in lines:
        kind, _, rest = line.partition(" ")
        number, _, path = rest.partition(":\t")
        out.append((kind, number, path))
    return out, r


def tools_deleted(listing):
    """[(path, sleuthkit number)] of the deleted files fls lists (not below $OrphanFiles)."""
    found = []
    for kind, number, path in listing:
        if not number.startswith("*"):
            continue
        if kind.startswith("r/r") or kind.startswith("-/r"):
            if not path.startswith("$OrphanFiles") and "(realloc)" not in number:
                found.append((path, number.strip("* ")))
    return found


def icat(img, number):
    r = sh(["icat", img, number], check=False)
    return r.stdout if r.returncode == 0 else None


# --- What we see -----------------------------------------------------------------------------

# A name of the listing: \\, \t, \n and \xHH (a control character or "/") stand for what they name.
LISTED_ESCAPE = re.compile(r"\\(\\|t|n|x[0-9a-f]{2})")


def unescape(path):
    return LISTED_ESCAPE.sub(lambda m: {"\\": "\\", "t": "\t", "n": "\n"}.get(m[1]) or chr(int(m[1][1:], 16)),
                             path)


def ours(scan_bench, img, work, name="ours"):
    """(live: path -> [(size, sha1, mtime ns, damaged)], deleted: [(path, entry)], the walk's lines
    on standard error, the numbers of the volumes that hold live files) of our walk of img."""
    listing = os.path.join(work, name + ".tsv")
    r = sh([scan_bench, img, "--walk", "--list", listing], check=False, timeout=900)
    if r.returncode:
        raise RuntimeError(f"scan_bench ended with {r.returncode}: " + r.stderr.decode(errors="replace")[-400:])
    live, deleted, volumes = {}, [], set()
    notes = r.stderr.decode(errors="replace").splitlines()
    with open(listing, encoding="utf-8", errors="surrogateescape") as fh:
        for line in fh:
            cols = line.rstrip("\n").split("\t")
            state, path, size, mtime, digest = cols[1], cols[2], int(cols[3]), cols[4], cols[5]
            path = unescape(path)
            if mtime == "-":
                ns = None
            else:
                sec, frac = mtime.split(".")
                ns = int(sec) * NS + (int(frac) if not sec.startswith("-") else -int(frac))
            entry = (size, digest, ns, "damaged" in cols[6:])
            if state == "live":
                live.setdefault(path, []).append(entry)
                volumes.add(int(cols[0]))
            else:
                deleted.append((path, entry))
    return live, deleted, notes, volumes


# --- Comparing -------------------------------------------------------------------------------

def step(fs):
    return {"fat": 2 * NS, "exfat": NS // 100, "ntfs": 100}[fs]


def expected_date(s, f, tool_ns):
    """The date we must give for file f: None where the saver gives none."""
    if f.get("mtime_unset"):
        return tool_ns
    if f["mtime"] is None or f["mtime"] < 0:
        return None
    return f["mtime"]


def short_beyond_ascii(path):
    """An 8.3 name with letters beyond ASCII (kept without a long name, in the OEM code page)."""
    name = os.path.basename(path)
    stem, dot, ext = name.rpartition(".")
    if not dot:
        stem, ext = name, ""
    return 0 < len(stem) <= 8 and len(ext) <= 3 and not name.isascii()


def guess_class(s, f, kind, path=""):
    """The known fault a mismatch most likely is, from the shape; "new" when none fits."""
    fs, name = s["fs"], os.path.basename(f["path"]) if f else ""
    in_root = f is not None and "/" not in f["path"]
    # An 8.3 name read in another code page may lose its letters beyond ASCII altogether.
    if fs == "fat" and kind in ("missing", "extra") and (short_beyond_ascii(path) or (
            kind == "extra" and len(os.path.basename(path).rpartition(".")[0]) <= 8)):
        return "new: FAT short names beyond ASCII read as Latin-1, not an OEM code page"
    if fs == "fat" and kind == "missing" and f is None and "~" in os.path.basename(path):
        return "open: mtools gives a FAT file under its short name only"
    if fs == "fat" and kind == "missing" and f and f["size"] == 0:
        return "new: FAT walk leaves out empty files"
    if fs == "fat" and in_root and kind == "missing" and f and (
            f["mtime"] is None or "-a" in f["attrs"] or "r" in f["attrs"]):
        return "known: FAT root entry without archive bit, read-only or dated 0 (w41a)"
    if fs == "fat" and kind == "missing" and f and s["cluster"] == 512 and len(name) > 195:
        return "known: FAT long name over three clusters (w41a)?"
    if fs == "fat" and s["bits"] == 32 and kind == "missing" and in_root:
        return "known: FAT32 root walk (w41a)?"
    if fs == "ntfs" and s["cluster"] <= 1024 and kind in ("missing", "deleted missing"):
        return "new: NTFS walk finds no file on volumes of 512-byte or 1 KiB clusters"
    if fs == "exfat" and kind in ("missing", "deleted missing"):
        return "known: exFAT entry set across folder clusters (w41a)?"
    return "new"


def compare(s, img, disk, work, scan_bench, listing):
    """Mismatch lines of one volume (the tools read img, we the disk that holds it: listing is our
    walk of it) and the counts (files compared, deleted compared)."""
    fs = s["fs"]
    truth = tools_live(s, img, work)
    mine, mine_deleted = listing[:2]
    written = {f["path"]: f for f in live_files(s)}
    bad = []

    def report(kind, path, detail, f=None, klass=None):
        bad.append((kind, path, detail, klass or guess_class(s, f, kind, path)))

    # Names mtools gives otherwise than they are on the volume: ours is compared under our name.
    renamed = tool_names(s, truth, mine, written) if fs == "fat" else {}
    for path, (kind, ourpath) in sorted(renamed.items()):
        if kind == "lost":
            report("name", path, "mtools wrote a broken short entry for the file written as " + repr(ourpath)
                   + ": its bytes are those written", None, "tool")
            continue
        report("name", path, f"mtools gives {path!r}, we give {ourpath!r} (as written, and as mdir lists it)",
               written.get(ourpath), "tool")
        truth[ourpath] = truth.pop(path)

    for path, seen in sorted(truth.items()):
        if renamed.get(path, ("",))[0] == "lost":
            continue
        f = written.get(path)
        if seen is None:
            if f is None:
                report("special", path, "not a plain file to the tools", None, "tool")
                continue
            data = content(f)
            seen = (len(data), sha1(data), f["mtime"])
        size, digest, mtime = seen
        got = mine.get(path)
        if not got:
            report("missing", path, f"{size} bytes", f)
            continue
        if len(got) > 1:
            report("twice", path, f"listed {len(got)} times", f)
        gsize, gdigest, gtime, damaged = got[0]
        if gsize != size or gdigest != digest:
            report("bytes", path, f"ours {gsize} bytes {gdigest[:8]}, tools {size} bytes {digest[:8]}", f)
        want = expected_date(s, f, mtime) if f else mtime
        if want is not None and mtime is not None and f and want // step(fs) != mtime // step(fs):
            # The tools give another date than was written: theirs or ours to blame.
            if gtime is not None and gtime // step(fs) == want // step(fs):
                report("date", path, f"tools {stamp(mtime)}, written and ours {stamp(want)}", f, "tool")
                continue
        if (want is None) != (gtime is None) or (want is not None and want // step(fs) != gtime // step(fs)):
            klass = None
            if fs == "exfat" and want and gtime == want - 86400 * NS and want >= LEAP_2100:
                klass = "tool"          # exfat-fuse counts 2100 as a leap year: it writes a day early
            elif fs == "exfat" and gtime is None and LEAP_2100 <= want < LEAP_2100 + 86400 * NS:
                klass = "tool"          # and writes 2100-03-01 as 2100-02-29, a day that is not
            elif fs == "fat" and (f is None or f.get("mtime_unset")) and want and gtime == want - 86400 * NS \
                    and want >= LEAP_2100:
                klass = "tool"          # mcopy counts 2100 as a leap year: it reads a day late
            elif fs == "ntfs" and want == 0 and gtime is None:
                klass = "new: NTFS time of exactly 1970-01-01 00:00:00 gives no date"
            report("date", path, f"ours {stamp(gtime)}, expected {stamp(want)}", f, klass)
        if damaged:
            report("damaged", path, "marked damaged", f)
    for path in sorted(set(mine) - set(truth)):
        report("extra", path, "listed live, not seen by the tools", written.get(path))
    # Deleted files fls lists: found deleted under their path (a FAT short name's
    # first letter is lost), their bytes compared where icat gives back the written ones.
    wrote = {f["path"]: f for f in deleted_files(s)}
    ours_deleted = {}
    for path, entry in mine_deleted:
        ours_deleted.setdefault(loose(path), []).append(entry)
    counted = 0
    for path, number in tools_deleted((s.get("fls") or fls(img))[0]):
        f = wrote.get(path)
        if f is None or f["size"] == 0:
            continue                     # a name only fls makes up, an older entry, nothing to recover
        counted += 1
        got = ours_deleted.get(loose(path))
        if not got:
            report("deleted missing", path, f"fls {number}", f)
            continue
        data = content(f)
        if not data or any(g[1] == sha1(data) for g in got):
            continue                     # nothing icat could give back that we do not
        back = icat(img, number)
        if back is not None and back[:len(data)] == data:
            report("deleted bytes", path, f"icat gives the written {len(data)} bytes, we do not", f)
    return bad, len(truth), counted


def tool_names(s, truth, mine, written):
    """{tools' path: (kind, other path)} for two names mtools 4.0 gives otherwise than the volume
    holds them. "lower": an 8.3 name with its lower-case bits, letters beyond ASCII among them:
    mcopy lowers only its ASCII letters (mdir lists it all lower case, as written and as we give
    it; the name written may have held a letter mtools spells otherwise, "œ" as "oe"). "lost":
    a long name with "~" near its 8th character: mcopy writes its short entry with the extension
    cut short and padded with NUL bytes, and the long name's checksum is another name's, so no
    reader has the long name; that name has no photo extension, and our walk lists files by
    type. The written bytes are checked for both."""
    out = {}
    unseen = {p: f for p, f in written.items() if p not in truth}
    for path, seen in truth.items():
        if path in mine or path in written or seen is None:
            continue
        head, _, name = path.rpartition("/")
        for other in mine:
            ohead, _, oname = other.rpartition("/")
            if ohead == head and other not in truth and short_beyond_ascii(other) and oname != name \
                    and oname.lower() == name.lower():
                out[path] = ("lower", other)
                break
        if path in out or "~" not in name:
            continue
        for other, f in unseen.items():
            ohead, _, oname = other.rpartition("/")
            if ohead == head and other not in mine and "~" in oname[5:9] and seen[:2] == (
                    f["size"], sha1(content(f))):
                out[path] = ("lost", other)
                break
    return out


def loose(path):
    head, _, name = path.rpartition("/")
    return (head, name[1:].upper())


def stamp(ns):
    if ns is None:
        return "none"
    sec, frac = divmod(ns, NS)
    return time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(sec)) + f".{frac:09d}"


# --- Running ---------------------------------------------------------------------------------

def volume_start(s):
    """The first byte of the volume on the disk build_disk makes."""
    if "volume_start" in s:
        return s["volume_start"]
    return 0 if s["disk"] == "bare" else (512 if s["disk"] == "mbr4k-logical" else 256) * 4096


def short_class(s, kind, length, volume_bytes):
    """The known fault a short copy's mismatch most likely is, from the shape and the copy's length;
    "new" when none fits."""
    # A cut volume and each folder past a copy's end are said: no class of
    # short-copy mismatch is known.
    return "new"


def run_one(task):
    fs, seed, scan_bench, keep, short, maps = task
    s = make_shape(fs, seed, maps)
    work = tempfile.mkdtemp(prefix=f"fsdiff-{fs}-{seed}-", dir=keep)
    img = os.path.join(work, f"{fs}-{seed}.img")
    try:
        try:
            (build_fat if fs == "fat" else build_fuse)(s, img, work)
            disk = build_disk(s, img, work)
        except (subprocess.CalledProcessError, subprocess.TimeoutExpired, RuntimeError, OSError) as e:
            detail = e.stderr.decode(errors="replace").strip() if isinstance(e, subprocess.CalledProcessError) else e
            return fs, seed, describe(s), None, f"not made: {str(detail)[:300]}", 0, 0, {}
        try:
            listing = ours(scan_bench, disk, work)
            bad, files, deleted = compare(s, img, disk, work, scan_bench, listing)
            if map_shapes.is_shape(s["disk"]):
                bad += map_shapes.notes_bad(s, listing[2])
            counts = {}
            if short:
                def walk_copy(image, name):
                    live, _, notes, _ = ours(scan_bench, image, work, name)
                    return live, notes

                # A searched copy numbers the volumes it finds, not those of the whole disk's map.
                volume = next(iter(listing[3])) if len(listing[3]) == 1 and s["disk"] not in map_shapes.SEARCHED \
                    else None
                written = {f["path"]: f for f in live_files(s)}
                more, counts = compare_short(s, disk, img, volume_start(s), listing[0], volume, walk_copy, work,
                                             lambda *how: short_class(s, *how),
                                             lambda p: content(written[p]) if p in written else None)
                bad += more
        except (subprocess.CalledProcessError, RuntimeError, OSError, subprocess.TimeoutExpired) as e:
            return fs, seed, describe(s), None, f"not compared: {str(e)[:300]}", 0, 0, {}
        return fs, seed, describe(s), bad, None, files, deleted, counts
    finally:
        if keep is None:
            shutil.rmtree(work, ignore_errors=True)


def seeds_of(text):
    out = []
    for part in text.split(","):
        a, _, b = part.partition("-")
        out += list(range(int(a), int(b) + 1)) if b else [int(a)]
    return out


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--scan-bench", required=True)
    ap.add_argument("--fs", default="fat,exfat,ntfs")
    ap.add_argument("--seeds", default="1-20")
    ap.add_argument("-j", type=int, default=1)
    ap.add_argument("--keep", help="keep each volume's folder under this folder")
    ap.add_argument("--quiet", action="store_true", help="no line per volume")
    ap.add_argument("--show-tool", action="store_true", help="print the tools' own differences too")
    ap.add_argument("--allow", help="a file of mismatch classes (one a line, by their start) that do not fail the run")
    ap.add_argument("--short", action="store_true",
                    help="walk two short copies of each disk too (less its last sector, cut inside its volume): "
                         "the files inside must come back as from the whole copy")
    ap.add_argument("--maps", action="store_const", const="tools",
                    help="put each volume of 512-byte sectors on a disk partitioned as Windows, Linux and the "
                         "partitioning tools leave disks (map_shapes.py), and cut its short copies early too")
    ap.add_argument("--lost-maps", dest="maps", action="store_const", const="lost",
                    help="as --maps, on disks whose map was moved, lost or wiped, beside blank and reserved "
                         "partitions (map_shapes.LOST_KINDS)")
    a = ap.parse_args(argv)
    if os.geteuid() != 0:
        print("fs_differential: needs root (loop devices and FUSE mounts)")
        return 77
    if a.keep:
        os.makedirs(a.keep, exist_ok=True)
    tasks = [(fs, seed, os.path.abspath(a.scan_bench), a.keep, a.short, a.maps) for fs in a.fs.split(",")
             for seed in seeds_of(a.seeds)]
    counts = {fs: {"volumes": 0, "files": 0, "deleted": 0, "failed": 0, "mismatches": 0, "allowed": 0,
                  "tool": 0, "copies": 0, "inside": 0, "fls": 0, "unplaced": 0, "cut": 0}
              for fs in a.fs.split(",")}
    allowed = []
    if a.allow:
        with open(a.allow, encoding="utf-8") as fh:
            allowed = [l.strip() for l in fh if l.strip() and not l.startswith("#")]
    ours_bad = failed = 0
    with ProcessPoolExecutor(max_workers=max(1, a.j)) as pool:
        for fs, seed, shape, bad, error, files, deleted, short in pool.map(run_one, tasks):
            c = counts[fs]
            if error:
                c["failed"] += 1
                failed += 1
                print(f"FAILED fs={fs} seed={seed} shape={shape}: {error}", flush=True)
                continue
            c["volumes"] += 1
            c["files"] += files
            c["deleted"] += deleted
            for k, n in short.items():
                c[k] += n
            for kind, path, detail, klass in bad:
                if klass == "tool" and not a.show_tool:
                    c["tool"] += 1
                    continue
                print(f"MISMATCH fs={fs} seed={seed} shape={shape} kind={kind} path={path!r}: {detail} [{klass}]",
                      flush=True)
                if klass == "tool":
                    c["tool"] += 1
                else:
                    c["mismatches"] += 1
                    if any(klass.startswith(k) for k in allowed):
                        c["allowed"] += 1
                    else:
                        ours_bad += 1
            if not a.quiet:
                print(f"ok fs={fs} seed={seed} shape={shape} files={files} deleted={deleted} mismatches={len(bad)}",
                      flush=True)
    for fs, c in counts.items():
        print(f"summary {fs}: {c['volumes']} volumes, {c['files']} live files, {c['deleted']} deleted files compared, "
              f"{c['mismatches']} mismatches ({c['allowed']} of faults allowed), {c['tool']} tool differences, {c['failed']} volumes not made or walked"
              + (f"; {c['copies']} short copies, {c['inside']} files inside them (fls lists {c['fls']}), "
                 f"{c['unplaced']} files not placed (named otherwise by sleuthkit), {c['cut']} files cut by "
                 f"a copy's end" if a.short else ""))
    return 2 if failed else (1 if ours_bad else 0)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
