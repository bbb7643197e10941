"""The structures that place the files: what each volume and partition map
keeps (boot sectors, FAT copies, the allocation bitmap, MFT records, the
MBR, EBRs, GPT headers and entries), in how many copies, and which files
each places; and the judge of failed reads over them: what they touch, what
must be said. The modes structures and bad-areas fail reads over them."""
import math
import struct

from .common import SECTOR, get, overlaps, sectors_of
from .layouts import deleted_guesses, owner_keys
from .ondisk import ExFat, Fat, Ntfs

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


def failed_reads_touch(lays, fails):
    """What failed reads over the byte ranges fails touch through the
    layouts lays ({volume number: layout}): the keys of the items whose
    entries or data lie there, and the folders whose listing (as far as a
    walk reads it) does, which must be said ((volume, path) each)."""
    touched, say = set(), set()
    for volume, lay in lays.items():
        for it in lay["items"]:
            if overlaps(it["entry"] + it["data"], fails):
                touched |= owner_keys(it)
        say |= {(volume, f["path"]) for f in lay["folders"] if f["path"] is not None and
                overlaps(f.get("read", f["listing"]), fails)}
    return touched, sorted(say)


def consequences(st, lays, fails, touched=(), say=()):
    """The judge of reads failing over fails (byte ranges) on a volume or
    disk of structures st (structures()) and layouts lays ({volume number:
    layout}), beside what the failed reads touch directly (touched, say): a
    dict of the touched keys, the folders to be said (say), the units lost in
    every copy (lost), the partition map's units lost in every copy
    (map_lost), failed in some copy only (map_hit) or in the copy that is
    always read (map_read), whether sector 0 failed (sector0), and the
    volumes whose boot sector was lost (fs_lost)."""
    units = [u for n in sorted(st) for u in st[n][0]]
    lost = [u for u in units if all(overlaps([c], fails) for c in u["copies"])]
    touched = set(touched)
    for u in lost:
        touched |= u["keys"]
    # Nothing places the folders of a volume whose every file is lost: there
    # is no walk to say them.
    unplaced = {n for n, lay in lays.items() if any(u["keys"] >= all_keys(lay) for u in lost)}
    say = [s for s in say if s[0] not in unplaced]
    hit = [u for u in units if (u.get("map") or u.get("map_aside")) and u not in lost and overlaps(u["copies"], fails)]
    # Of those, the ones whose first copy failed: that copy is always read
    # (a backup only where the first falls short), so the read failed.
    first = [u for u in hit if overlaps(u["copies"][:1], fails)]
    return dict(touched=touched, fails=sorted(set(fails)), say=say, lost=[u["label"] for u in lost],
                map_lost=[u["label"] for u in lost if u.get("map")],
                map_hit=[u["label"] for u in hit] + [u["label"] for u in lost if u.get("map_aside")],
                map_read=[u["label"] for u in first] + [u["label"] for u in lost if u.get("map_aside")],
                sector0=overlaps([(0, 1)], fails), fs_lost=sorted({u["fs"] for u in lost if u.get("fs")}))


# ------------------------------------------------------------ bad areas
#
# The mode bad-areas fails a run of whole sectors inside one place of a
# volume or disk: a structure (the place's class tells which), a folder's
# listing (one unit of it: a cluster, an MFT record, an index block) or a
# stretch of file data (files' data, running on from file to file where
# their clusters follow each other). A place with a copy holds what
# the volume keeps in another place as well (a FAT copy beside another, the
# boot sectors and their backup, MFT records 0-3 and their mirror, a GPT
# header and entries and their backup): failed there, the other copy
# answers.

DATA = "file data"
FOLDER = "folder listing"


def places(kind, b, v, layouts):
    """Every place of the volume or disk kind (v, the image's bytes b, its
    layouts) where a bad area may lie: a dict each of class (cls), label,
    volume (its number, 0 for the partition map), at (its first byte and
    bytes, whole sectors of the disk) and copy (whether it has one)."""
    ss = v.get("ss", SECTOR)
    out = []

    def add(cls, label, volume, off, n, copy=False):
        n = n // ss * ss
        if n > 0 and off % ss == 0:
            out.append(dict(cls=cls, label=label, volume=volume, at=(off, n), copy=copy))

    parts = v.get("parts") or [(kind, 0, len(b))]
    for k, (fs, base, _) in enumerate(parts):
        volume = k + 1
        name = "volume %d" % volume if len(parts) > 1 else "the volume"
        if fs.startswith("fat"):
            fat_places(add, b, base, name, volume)
        elif fs == "exfat":
            exfat_places(add, b, base, name, volume)
        else:
            ntfs_places(add, b, base, name, volume)
        lay = layouts[(kind, k)]
        for f in lay["folders"]:
            for off, n in f["units"]:
                add(FOLDER, "%s folder %s at %d" % (name, f["path"], off), volume, off, n)
        for off, n in data_stretches(lay):
            add(DATA, "%s file data at %d" % (name, off), volume, off, n)
    if v.get("table"):
        table_places(add, b, v["table"], ss)
    return out


def data_stretches(lay):
    """The files' data, live and deleted (every guess at a deleted file's
    clusters), runs that touch merged into one."""
    spans = sorted(r for it in lay["items"] if "key" in it and not it["folder"] for r in it["data"])
    merged = []
    for off, n in spans:
        if merged and off <= merged[-1][0] + merged[-1][1]:
            last = merged[-1]
            merged[-1] = (last[0], max(last[0] + last[1], off + n) - last[0])
        else:
            merged.append((off, n))
    return merged


def fat_places(add, b, base, name, volume):
    fs = Fat(b, base)
    ss = fs.bps
    bk = get(b, base + 50, 2) if fs.kind == 32 else 0
    if 0 < bk < fs.rsv:
        # The boot sector, FSInfo and the third boot sector, and their backup.
        n = min(3, bk, fs.rsv - bk)
        add("boot sectors", "%s boot sectors 0-%d" % (name, n - 1), volume, base, n * ss, copy=True)
        add("boot sectors", "%s backup boot sectors %d-%d" % (name, bk, bk + n - 1), volume, base + bk * ss, n * ss,
            copy=True)
    else:
        add("boot sector (no copy)", "%s boot sector" % name, volume, base, ss)
    for cp in range(fs.nf):
        add("a FAT copy" if fs.nf > 1 else "the FAT (no copy)", "%s FAT copy %d" % (name, cp + 1), volume,
            base + (fs.rsv + cp * fs.fatsz) * ss, fs.fatsz * ss, copy=fs.nf > 1)


def exfat_places(add, b, base, name, volume):
    fs = ExFat(b, base)
    ss = fs.bps
    add("boot region", "%s main boot region" % name, volume, base, 12 * ss, copy=True)
    add("boot region", "%s backup boot region" % name, volume, base + 12 * ss, 12 * ss, copy=True)
    nfats = b[base + 110] or 1
    for cp in range(nfats):
        add("a FAT copy" if nfats > 1 else "the FAT (no copy)", "%s FAT copy %d" % (name, cp + 1), volume,
            fs.fat_at(0) + cp * fs.fatlen * ss, fs.fatlen * ss, copy=nfats > 1)
    rootc = fs.chain(fs.root) if fs.get(fs.root) else [fs.root]
    for at in range(fs.coff(rootc[0]), fs.coff(rootc[0]) + fs.cb, 32):
        t = b[at]
        if t == 0:
            break
        if t in (0x81, 0x82):
            c, n = struct.unpack_from("<IQ", b, at + 20)
            what = "allocation bitmap" if t == 0x81 else "up-case table"
            add("the %s (no copy)" % what, "%s %s" % (name, what), volume, fs.coff(c), (n + ss - 1) // ss * ss)


def ntfs_places(add, b, base, name, volume):
    fs = Ntfs(b, base)
    ss = get(b, base + 11, 2)
    total = get(b, base + 0x28, 8)
    add("boot sectors", "%s $Boot" % name, volume, base, max(8192, ss), copy=True)
    # The volume's start up to its MFT: $Boot and the clusters behind it.
    mft_at = fs.record_offset(0)
    if mft_at is not None and mft_at - base > max(8192, ss):
        add("boot sectors", "%s boot area up to the MFT" % name, volume, base, mft_at - base, copy=True)
    add("boot sectors", "%s backup boot sector" % name, volume, base + total * ss, ss, copy=True)
    mirr = base + get(b, base + 0x38, 8) * fs.cb
    add("MFT records 0-3", "%s MFT records 0-3" % name, volume, fs.record_offset(0), 4 * fs.rsize, copy=True)
    add("MFT records 0-3", "%s MFT mirror" % name, volume, mirr, 4 * fs.rsize, copy=True)
    off, n = fs.mft[0]
    add("the MFT past record 3 (no copy)", "%s MFT records 4 on" % name, volume, off + 4 * fs.rsize,
        n - 4 * fs.rsize)


def table_places(add, b, table, ss):
    if table in ("mbr", "ebr"):
        add("the MBR (no copy)", "MBR", 0, 0, ss)
    if table == "ebr":
        ext = next(get(b, 446 + 16 * k + 8, 4) for k in range(4) if b[446 + 16 * k + 4] in (5, 0x0F, 0x85))
        at, k = ext, 0
        while at and k < 64:
            add("an EBR (no copy)", "EBR %d" % (k + 1), 0, at * ss, ss)
            link = get(b, at * ss + 446 + 16 + 8, 4)
            at, k = (ext + link if link else 0), k + 1
    if table == "gpt":
        add("the protective MBR (no copy)", "protective MBR", 0, 0, ss)
        alt, entries = get(b, ss + 32, 8), get(b, ss + 72, 8)
        count, esize = get(b, ss + 80, 4), get(b, ss + 84, 4)
        alt_entries = get(b, alt * ss + 72, 8)
        nsec = count * esize // ss
        add("a GPT header and its entries", "primary GPT header and entries", 0, ss, (entries + nsec - 1) * ss,
            copy=True)
        add("a GPT header and its entries", "backup GPT entries and header", 0, alt_entries * ss,
            (alt - alt_entries + 1) * ss, copy=True)


def pick_area(rng, plist, ss):
    """A bad area: a class of place, a place of it, and a run of 1 to 1,000
    sectors inside it: a lone sector a third of the time, the whole place
    (as much of it as 1,000 sectors) a sixth (a FAT copy, a boot region or a
    GPT that cannot be read at all), else from 2 sectors up to that, as many
    areas of each order of magnitude. The place and the area's byte range."""
    cls = rng.choice(sorted({p["cls"] for p in plist}))
    place = rng.choice([p for p in plist if p["cls"] == cls])
    off, n = place["at"]
    total = n // ss
    top = min(1000, total)
    x = rng.random()
    if x < 1 / 3 or top < 2:
        count = 1
    elif x < 1 / 2:
        count = top
    else:
        count = min(top, int(round(math.exp(rng.uniform(math.log(2), math.log(top))))))
    first = off // ss + rng.randrange(total - count + 1)
    return place, (first * ss, count * ss)
