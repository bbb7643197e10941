"""Disks of 512-byte sectors as Windows, Linux and the partitioning tools leave them, each holding one
differential volume (fs_differential.py --maps): GUID tables whose first entry is a Microsoft reserved,
Windows recovery, BIOS boot, Linux or EFI system partition, a Windows data disk's layout, entries
deleted in place (the first one too), tables of more than 4 and of more than 128 entries, a hybrid MBR,
an MBR written over an old GUID table by a tool that wrote sector 0 alone, and a Linux extended
partition (type 0x85) holding logical partitions. With --lost-maps (LOST_KINDS): GUID entries that
the header places away from sector 2 (sgdisk -j), a GUID table whose primary header is gone (its
short copies then keep neither header, and their volumes must be searched for), maps wiped as a
"clean" leaves them (sector 0 zeroed, a GUID table's both headers and entries too), and blank and
reserved partitions before the volume. sgdisk and sfdisk partition the disk; the other partitions are
left blank. The layout is drawn from the seed apart from the volume's own shape.

Every walk of a whole disk of these shapes must say nothing of a file system that could not be read
(its partitions are blank or the volume's, which is sound), and of the map only where it was wiped:
that no map was found (notes_bad).
"""

import os
import random
import subprocess

ENV = dict(os.environ, LC_ALL="C")
MIB = 2048                  # sectors of 512 bytes

KINDS = ["gpt-first-0c01", "gpt-first-2700", "gpt-first-ef02", "gpt-first-8300", "gpt-first-ef00", "gpt-windows",
         "gpt-deleted", "gpt-deleted-first", "gpt-many", "gpt-wide", "gpt-hybrid", "mbr-stale-gpt", "mbr-85"]
LOST_KINDS = ["gpt-moved", "gpt-lost-header", "gpt-wiped", "mbr-wiped", "gpt-blank", "mbr-blank"]
# The shapes whose map is wiped: the walk says no map was found.
WIPED = ("gpt-wiped", "mbr-wiped")
# The shapes whose short copies keep no map: their volumes are searched for.
SEARCHED = ("gpt-lost-header",) + WIPED
NO_MAP = "scan_bench: No partition map was found: volumes may be missing."


def pick(fs, seed, which="tools"):
    """The map shape of a seed's disk: of KINDS, or with which "lost" of LOST_KINDS."""
    return random.Random(f"{fs}-{seed}-map").choice(LOST_KINDS if which == "lost" else KINDS)


def is_shape(kind):
    return kind in KINDS or kind in LOST_KINDS


def notes_bad(s, notes):
    """[(kind, path, detail, class)] of what the walk of a whole disk of s's shape said and must not,
    or did not say and must (notes: its lines on standard error)."""
    bad = []
    for line in notes:
        if "The file system could not be read" in line:
            bad.append(("said damaged", "", line, "new"))
        elif "partition map" in line and line != (NO_MAP if s["disk"] in WIPED else None):
            bad.append(("map said", "", line, "new"))
    if s["disk"] in WIPED and NO_MAP not in notes:
        bad.append(("map unsaid", "", "the map was wiped, and the walk does not say it was not found", "new"))
    return bad


def run(args, data=None):
    subprocess.run(args, env=ENV, input=data, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=900)


def mbr_type(s):
    return {12: "1", 16: "6", 32: "c"}[s["bits"]] if s["fs"] == "fat" else "7"


def layout(s, volume_sectors):
    """(sgdisk runs, sfdisk script or None, volume's first sector, disk sectors, [(first sector, count)
    zeroed once the volume is in place]) of s's map shape."""
    rng = random.Random(f"{s['fs']}-{s['seed']}-map-layout")
    kind = s["disk"]
    size = volume_sectors
    at = MIB                                    # the next free 1 MiB boundary
    parts = []                                  # (number, first sector, sectors, type code, name)
    volume = None

    def blank(number, mib, code, name):
        nonlocal at
        parts.append((number, at, mib * MIB, code, name))
        at += mib * MIB

    def data(number):
        nonlocal at, volume
        volume = at
        parts.append((number, at, size, "0700", "DATA"))
        at += (size + MIB - 1) // MIB * MIB

    runs, table, deletes, hybrid, options, wipes = [], "128", [], None, [], []
    if kind.startswith("gpt-first-"):
        code = kind.rsplit("-", 1)[1]
        blank(1, {"0c01": 16, "ef02": 1}.get(code, rng.randint(1, 8)), code, "FIRST")
        data(2)
    elif kind == "gpt-windows":
        blank(1, rng.randint(1, 8), "ef00", "EFI system partition")
        blank(2, 16, "0c01", "Microsoft reserved partition")
        data(3)
        blank(4, rng.randint(1, 4), "2700", "Windows recovery")
    elif kind in ("gpt-deleted", "gpt-deleted-first"):
        count = rng.randint(3, 5)
        own = rng.randint(2, count)
        for n in range(1, count + 1):
            if n == own:
                data(n)
            else:
                blank(n, rng.randint(1, 4), "0700", f"PART{n}")
        if kind == "gpt-deleted-first":
            deletes = [1]
        else:
            deletes = [own - 1] + [n for n in range(1, own - 1) if rng.random() < 0.4]
        deletes += [n for n in range(own + 1, count + 1) if rng.random() < 0.3]
    elif kind == "gpt-many":
        count = rng.randint(6, 12)
        own = rng.randint(5, count)
        for n in range(1, count + 1):
            if n == own:
                data(n)
            else:
                blank(n, 1, rng.choice(["0700", "8300", "8200"]), f"PART{n}")
    elif kind == "gpt-wide":
        table = "256"
        blank(1, rng.randint(1, 4), "0c01", "Microsoft reserved partition")
        data(rng.randint(129, 256))
    elif kind == "gpt-hybrid":
        blank(1, rng.randint(1, 4), "8300", "linux")
        data(2)
        hybrid = "1:2" if rng.random() < 0.5 else "2"
    elif kind == "gpt-moved":
        # The primary entries where the header puts them, before the first partition.
        entries = rng.choice([64, 1024, 2048])
        at = 2 * MIB if entries >= MIB else at
        options = ["-j", str(entries)]
        if rng.random() < 0.5:
            blank(1, rng.randint(1, 4), "0c01", "Microsoft reserved partition")
        data(len(parts) + 1)
    elif kind in ("gpt-lost-header", "gpt-wiped"):
        if rng.random() < 0.5:                  # a Windows data disk
            blank(1, 16, "0c01", "Microsoft reserved partition")
        data(len(parts) + 1)
        if rng.random() < 0.5:
            blank(len(parts) + 1, rng.randint(1, 4), "8300", "linux")
    elif kind == "gpt-blank":
        for n in range(1, rng.randint(2, 4)):
            blank(n, rng.randint(1, 4), rng.choice(["0700", "0c01", "af00", "8300", "ef02"]), f"BLANK{n}")
        data(len(parts) + 1)
    sectors = at + MIB
    if kind == "gpt-lost-header":
        # The primary header, or its entries too.
        wipes = [(1, rng.choice([1, 33]))]
    elif kind == "gpt-wiped":
        wipes = [(0, 34), (sectors - 33, 33)]
    if kind.startswith("gpt-"):
        args = ["sgdisk", "-o"] + options + (["-S", table] if table != "128" else [])
        for number, first, count, code, name in parts:
            args += ["-n", f"{number}:{first}:{first + count - 1}", "-t", f"{number}:{code}", "-c", f"{number}:{name}"]
        args += [a for n in deletes for a in ("-d", str(n))] + (["-h", hybrid] if hybrid else [])
        return [args], None, volume, sectors, wipes
    if kind == "mbr-stale-gpt":
        # The old table: partitions elsewhere, its backup at the disk's end.
        old = []
        start = MIB * rng.randint(1, 3)
        for n in range(1, rng.randint(2, 4)):
            old += ["-n", f"{n}:{start}:{start + MIB * 4 - 1}", "-t", f"{n}:0700"]
            start += MIB * 5
        runs.append(["sgdisk", "-o"] + old)
        script = "label: dos\nunit: sectors\n"
        if rng.random() < 0.5:
            script += f"start={at}, size={4 * MIB}, type=83\n"
            at += 4 * MIB
        volume = at
        script += f"start={volume}, size={size}, type={mbr_type(s)}\n"
        sectors = max(volume + (size + MIB - 1) // MIB * MIB, start) + MIB
        return runs, script, volume, sectors, wipes
    if kind in ("mbr-wiped", "mbr-blank"):
        # Blank partitions of types the walks read and of others before the volume (at most three
        # for mbr-blank, maybe none for mbr-wiped).
        script = "label: dos\nunit: sectors\n"
        for _ in range(rng.randint(1, 3) if kind == "mbr-blank" else rng.choice([0, 0, 1, 2])):
            mib = rng.randint(1, 4)
            script += f"start={at}, size={mib * MIB}, type={rng.choice(['7', 'c', '83', 'af'])}\n"
            at += mib * MIB
        volume = at
        script += f"start={volume}, size={size}, type={mbr_type(s)}\n"
        wipes = [(0, 1)] if kind == "mbr-wiped" else []
        return runs, script, volume, volume + (size + MIB - 1) // MIB * MIB + MIB, wipes
    # mbr-85: a Linux extended partition of logical partitions, the volume among them.
    script = f"label: dos\nunit: sectors\nstart={at}, type=85\n"
    at += MIB
    for _ in range(rng.randint(0, 2)):
        mib = rng.randint(1, 4)
        script += f"start={at}, size={mib * MIB}, type=83\n"
        at += (mib + 1) * MIB           # the next logical's record in the 1 MiB before it
    volume = at
    script += f"start={volume}, size={size}, type={mbr_type(s)}\n"
    return runs, script, volume, volume + (size + MIB - 1) // MIB * MIB + MIB, wipes


def build(s, img, work):
    """The disk of s's map shape holding the volume img; s["volume_start"] is its first byte there."""
    volume_sectors = (os.path.getsize(img) + 511) // 512
    runs, script, volume, sectors, wipes = layout(s, volume_sectors)
    disk = os.path.join(work, "disk.img")
    with open(disk, "wb") as out:
        out.truncate(sectors * 512)
    for args in runs:
        run(args + [disk])
    if script is not None:
        run(["sfdisk", "--wipe", "never", "-q", disk], script.encode())
    run(["dd", f"if={img}", f"of={disk}", "bs=1M", "oflag=seek_bytes", f"seek={volume * 512}", "conv=notrunc,sparse",
         "status=none"])
    with open(disk, "r+b") as out:
        for first, count in wipes:
            out.seek(first * 512)
            out.write(bytes(count * 512))
    s["volume_start"] = volume * 512
    return disk
