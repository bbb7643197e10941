"""The mode fields (the first runs): one field of one structure damaged in
the image itself (a boot sector field, a FAT entry in one copy or both, a
directory entry or exFAT entry set, a byte of the allocation bitmap, an MFT
record, a run list, an index entry, an HFS volume header field or a
partition entry), on the volumes of small folders."""
import os
import random
import shutil
import struct

from ..common import MIB, get, put
from ..judge import compare
from ..ondisk import ExFat, Fat, key_of, ntfs_items, safe_usa, touched_keys
from ..scan import scan
from . import KINDS

NAMES = ["fields"]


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


def one(ctx, i, mode):
    """Volume i: a field damaged in a copy of its image, walked and saved."""
    a, vols, work = ctx.a, ctx.old, ctx.work
    mbr = vols["mbr"]
    pfiles, nfiles = mbr["pfiles"], mbr["nfiles"]
    rng = random.Random(a.seed * 100003 + i)
    kind = rng.choice(KINDS)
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
            fsz = mbr["fat_bytes"]
            what, touched = damage_ntfs(b, rng, "volume-2", nfiles, MIB + fsz, mbr["ntfs_bytes"])
            what = "partition 2: " + what
    img = os.path.join(work, "d%04d.img" % i)
    with open(img, "wb") as f:
        f.write(b)
    out = os.path.join(work, "out%04d" % i)
    got = scan(a.scan_bench, img, out)
    res = compare(v["ref"], got, touched, kind == "hfs", out, v["refdir"])
    written = sum(s for s, _ in got["files"].values())
    row = dict(volume=i, mode="fields", kind=kind, damage=what, touched=sorted("/".join(k) for k in touched),
               rc=got["rc"], asan="AddressSanitizer" in got["stderr"] or "runtime error" in got["stderr"],
               same=res["same"], changed=res["changed"], silent=res["silent"], written=written,
               size=len(b), damaged=got["damaged"])
    if not a.keep:
        os.remove(img)
        shutil.rmtree(out, ignore_errors=True)
    return row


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


