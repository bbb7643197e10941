"""What each file owns: a volume's items and folders, parsed once from the
undamaged image, with the byte ranges of each item's entry and data and of
each folder's listing; the folder-bytes, bad-reads, structures and
bad-areas modes judge their damage through them."""
import os
import struct

from .common import get, split_units
from .ondisk import ExFat, Fat, Ntfs, touched_keys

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


def owner_keys(owner):
    if owner is None:
        return set()
    if "keys" in owner:
        return set(owner["keys"])
    return touched_keys(owner)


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
        # What a walk reads of the listing: the folder's record up to its
        # bytes in use (the sectors past them hold only slack), and its
        # index blocks.
        (at, size), blocks = it["listing"][0], it["listing"][1:]
        used = min(size, -(-get(it["rec"], 0x18, 4) // 512) * 512) or size
        f["read"] = [(at, used)] + list(blocks)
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
    return dict(items=content_items(b, ref, refdir, "hfs"), folders=[catalog])


def content_items(b, ref, refdir, tag):
    """An item for every copy of each file of the reference save whose bytes
    lie at a sector's start of the image b: what a scan by signature finds,
    whatever names it. Each item's key is (tag, the file's hash, the copy's
    number)."""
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
            items.append(dict(key=(tag, h, k), hash=h, name=rel, folder=False, deleted=False, below=[],
                              entry=[], data=[(at, size)]))
    return items


def raw_layout(b, ref, refdir):
    """The raw road's layout: the files of the raw scan's reference save,
    found by their bytes; no folder is walked, so none is said."""
    return dict(items=content_items(b, ref, refdir, "raw"), folders=[])


def layouts_of(vols):
    """Each volume's layout by (kind, the partition's index: 0 for a bare
    volume), parsed once from the undamaged image; with a raw reference
    save, the raw road's by (kind, "raw")."""
    layouts = {}
    for kind, v in vols.items():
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
        if "raw_ref" in v:
            layouts[(kind, "raw")] = raw_layout(b, v["raw_ref"], v["raw_refdir"])
    return layouts
