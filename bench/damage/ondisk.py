"""Readers of the undamaged images, as much as the runner needs to know
which bytes belong to which file: the FAT, exFAT and NTFS structures, their
entries, chains, MFT records and index blocks. They read the undamaged
image only; every field is bounded by the record or block it lies in."""
import struct

from .common import get, split_units


def key_of(vol, name):
    """A file's key: its name without the first character (a deleted FAT
    entry loses it), in lower case; the volumes of a disk number their files
    apart, so the key holds whatever number the walk gives the volume."""
    return ("", name[1:].lower())


def touched_keys(item):
    """The keys of an item and of everything below it."""
    keys = {item["key"]}
    for sub in item.get("below", []):
        keys |= touched_keys(sub)
    return keys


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

