"""Short copies of a differential disk: the copy a failing drive leaves, less its last sector, or cut
inside its last volume. Every file whose bytes, and whatever places them, lie wholly inside the copy
must come back from it as from the whole copy: the same path and bytes, not marked damaged. A file
the copy's end cuts (whatever places it inside the copy, its data reaching past the end) must come
back with every byte the copy holds of it: its bytes from its start up to the first one the copy does
not hold, marked damaged; never more, never padded. One copy of each disk is cut inside a file for it.

What places a file: its own data runs; on FAT and exFAT its folders' listings from the root down (its
entry lies in its folder's); on NTFS its own MFT record and its folders' (the walk finds a folder's
files through the MFT records that name it, not through its index blocks), and where a folder's
record holds an attribute list, the list and the record it sends the folder's name to. For FAT and NTFS
sleuthkit's view of the whole volume tells them (tsk_loaddb's table of every file's byte runs); on
exFAT, where sleuthkit stops at some volumes (an assertion on an empty name), a walk of the entry sets
here. A file none of that places (a name sleuthkit gives otherwise than we do) is not judged. fls is asked of each short copy
as well, to show how sleuthkit sees it (the files inside that it still lists); its view decides
nothing.
"""

import hashlib
import os
import random
import shutil
import sqlite3
import struct
import subprocess

ENV = dict(os.environ, TZ="UTC", LC_ALL="C.UTF-8", ASAN_OPTIONS="detect_leaks=0", QT_QPA_PLATFORM="offscreen")


def run_tool(args, **kw):
    return subprocess.run(args, env=ENV, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)


def ntfs_record_size(img):
    with open(img, "rb") as fh:
        boot = fh.read(512)
    cluster = int.from_bytes(boot[11:13], "little") * boot[13]
    v = boot[0x40]
    return cluster * v if v < 128 else 1 << (256 - v)


def ntfs_cluster_size(img):
    with open(img, "rb") as fh:
        boot = fh.read(512)
    per = boot[13]
    return int.from_bytes(boot[11:13], "little") * (per if per <= 0x80 else 1 << (256 - per))


def ntfs_attribute_list_places(img, meta, record):
    """The first byte past what a record with an attribute list needs besides itself to be named:
    its attribute list's clusters where the list is not resident, and the records the list sends its
    $FILE_NAME to; 0 where it has no list."""
    out = run_tool(["istat", "-f", "ntfs", img, str(meta)], timeout=120).stdout.decode("utf-8", "replace")
    end = 0
    lines = out.splitlines()
    cluster = None
    for i, line in enumerate(lines):
        if line.startswith("Type: 48-") and "MFT Entry:" in line:
            at = record(int(line.split("MFT Entry:")[1].split()[0]))
            end = max(end, at or 0)
        if line.startswith("Type: $ATTRIBUTE_LIST") and "Non-Resident" in line:
            cluster = cluster or ntfs_cluster_size(img)
            for more in lines[i + 1:]:
                if more.startswith("Type:"):
                    break
                for word in more.split():
                    if word.isdigit():
                        end = max(end, (int(word) + 1) * cluster)
    return end


def exfat_placements(img):
    """placements() of an exFAT volume, from its entry sets: each live file's clusters (a run where
    the set says the FAT is not asked, else its FAT chain) and its folders'; each folder's
    listing's end; and each file's layout."""
    with open(img, "rb") as fh:
        data = fh.read()
    fat_at, _, heap, count, root = struct.unpack_from("<IIIII", data, 80)
    sector = 1 << data[108]
    cluster = sector << data[109]

    def chain(first, length, contiguous):
        n = max(1, (length + cluster - 1) // cluster)
        if contiguous:
            return list(range(first, first + n))
        out, c = [], first
        while 2 <= c < count + 2 and c not in out and len(out) < n:
            out.append(c)
            c = struct.unpack_from("<I", data, fat_at * sector + 4 * c)[0]
        return out

    def end(clusters):
        return max((heap * sector + (c - 2 + 1) * cluster for c in clusters), default=0)

    out, folders, layouts = {}, {}, {}

    def runs_of(clusters):
        runs = []
        for c in clusters:
            at = heap * sector + (c - 2) * cluster
            if runs and runs[-1][0] + runs[-1][1] == at:
                runs[-1] = (runs[-1][0], runs[-1][1] + cluster)
            else:
                runs.append((at, cluster))
        return runs

    def walk(clusters, prefix, need, depth):
        listing = b"".join(data[heap * sector + (c - 2) * cluster:heap * sector + (c - 1) * cluster] for c in clusters)
        at = 0
        while at + 64 <= len(listing):
            kind = listing[at]
            if kind == 0:
                break
            if kind != 0x85:
                at += 32
                continue
            n = listing[at + 1]
            entries = listing[at:at + 32 * (n + 1)]
            if n < 2 or len(entries) < 32 * (n + 1) or entries[32] != 0xC0:
                at += 32
                continue
            folder = bool(entries[4] & 0x10)
            flags, length_of_name = entries[33], entries[35]
            first, size = struct.unpack_from("<I", entries, 52)[0], struct.unpack_from("<Q", entries, 56)[0]
            name = b"".join(entries[32 * k + 2:32 * k + 32] for k in range(2, n + 1))
            name = name[:2 * length_of_name].decode("utf-16-le", "replace")
            own = chain(first, size, flags & 2) if first else []
            here = max(need, end(own))
            if folder and depth < 64:
                folders[prefix + name] = end(own)
                walk(own, prefix + name + "/", here, depth + 1)
            elif not folder:
                out[prefix + name] = here
                layouts[prefix + name] = (need, runs_of(own), size, lambda: 0)
            at += 32 * (n + 1)

    top = chain(root, 1 << 40, False)
    folders["/"] = end(top)
    walk(top, "", end(top), 0)
    return out, folders, layouts


def placements(fs, img, work):
    """({path (as the walk lists it): the first byte of the volume past everything that places the
    file}, of every live file of the whole volume img; {folder path as the walk names it ("/" for
    the root): the first byte past its listing}, of the folders whose listing is known; {path:
    (the first byte past what places the file besides its data, [(volume byte, length)] of its
    data in file order, its size, and a function giving the first byte past the records an NTFS
    file's attribute list names (0 where none))})."""
    if fs == "exfat":
        return exfat_placements(img)
    db = os.path.join(work, "layout.db")
    if os.path.exists(db):
        os.remove(db)
    run_tool(["tsk_loaddb", "-d", db, img], check=True, timeout=600)
    con = sqlite3.connect(db)
    try:
        rows = con.execute("SELECT obj_id, name, parent_path, meta_addr, type, meta_type, dir_flags, size FROM "
                           "tsk_files WHERE type IN (0, 7) AND meta_addr IS NOT NULL").fetchall()
        layout = {}
        for obj, start, length, seq in con.execute("SELECT obj_id, byte_start, byte_len, sequence FROM "
                                                   "tsk_file_layout"):
            layout.setdefault(obj, []).append((seq, start, length))
    finally:
        con.close()
    # A file's runs hang on it or on its slack ("NAME-slack", the same metadata address); a named
    # stream's ("NAME:STREAM", $MFT:$Bitmap among them) place nothing of the file's.
    runs = {}
    for obj, name, parent, meta, kind, _, _, _ in rows:
        if ":" in name:
            continue
        for seq, start, length in layout.get(obj, []):
            runs.setdefault(meta, []).append((seq, start, length))
    ends = {meta: max(s + n for _, s, n in r) for meta, r in runs.items()}
    record = None
    if fs == "ntfs":
        record_bytes = ntfs_record_size(img)
        mft = [(s, n) for _, (s, n) in sorted({seq: (s, n) for seq, s, n in runs.get(0, [])}.items())]

        def record(meta):
            # A record may straddle two runs of the MFT: it is placed by the
            # furthest byte of its pieces.
            k, left, end = meta * record_bytes, record_bytes, 0
            for s, n in mft:
                if left and k < n:
                    take = min(n - k, left)
                    end = max(end, s + k + take)
                    left -= take
                    k = 0
                elif left:
                    k -= n
            return end if not left else None
    folders = {}
    for obj, name, parent, meta, kind, mtype, flags, _ in rows:
        if kind == 0 and mtype == 2 and flags == 1 and name not in (".", ".."):
            folders[(parent or "/") + name if name else "/"] = meta
    # An NTFS folder whose record holds an attribute list may keep its name in another record (a
    # large folder's, as ntfs-3g moves attributes out): the list and that record place it too.
    named_by = {meta: ntfs_attribute_list_places(img, meta, record) for meta in set(folders.values())} \
        if record else {}

    def reach(meta, own_data):
        end = ends.get(meta, 0) if own_data or fs != "ntfs" else 0
        if record:
            at = record(meta)
            if at is None:
                return None
            end = max(end, at, named_by.get(meta, 0) if not own_data else 0)
        return end

    listings = {(path.strip("/") or "/"): ends[meta] for path, meta in folders.items() if meta in ends}
    out, layouts = {}, {}
    for obj, name, parent, meta, kind, mtype, flags, length in rows:
        if kind != 0 or mtype != 1 or flags != 1 or not parent or ":" in name:
            continue
        need = reach(meta, True)
        place = (record(meta) if record else 0) if need is not None else None
        # The folders from the root down to the file's own.
        path = "/"
        chain = [path]
        for part in parent.strip("/").split("/") if parent != "/" else []:
            path = path.rstrip("/") + "/" + part
            chain.append(path)
        for folder in chain:
            if need is None or folder not in folders:
                need = None
                break
            at = reach(folders[folder], False)
            need = None if at is None else max(need, at)
            place = None if at is None else max(place, at)
        if need is not None:
            out[(parent + name).lstrip("/")] = need
            data = [(start, length) for _, start, length in sorted(runs.get(meta, []))]
            # On NTFS its runs may lie in records an attribute list names: asked of istat
            # only for the files a copy cuts.
            more = (lambda m=meta: ntfs_attribute_list_places(img, m, record)) if record else (lambda: 0)
            layouts[(parent + name).lstrip("/")] = (place, data, length, more)
    return out, listings, layouts


def file_system_bytes(fs, img):
    """The length of the file system of the volume img, as its boot sector states it."""
    with open(img, "rb") as fh:
        boot = fh.read(512)
    if fs == "exfat":
        return struct.unpack_from("<Q", boot, 72)[0] << boot[108]
    per_sector = struct.unpack_from("<H", boot, 11)[0]
    if fs == "ntfs":
        return struct.unpack_from("<Q", boot, 40)[0] * per_sector
    return (struct.unpack_from("<H", boot, 19)[0] or struct.unpack_from("<I", boot, 32)[0]) * per_sector


def unsaid(fs, notes, volume, inside, fs_bytes, folder_ends):
    """[(kind, path)] of what the walk of a copy holding the first `inside` bytes of the volume
    must say and did not (notes: its lines on standard error; volume: the volume's number in them,
    None where unknown): the copy ending before the file system does, and on FAT and exFAT each
    folder whose listing runs past the copy's end while those of the folders above it lie inside."""
    said = set()
    for line in notes:
        head, _, what = line.partition(": ")
        if head == "scan_bench" and what.startswith("volume "):
            number, _, rest = what[len("volume "):].partition(": ")
            if volume is None or number == str(volume):
                said.add(rest)
    out = []
    if inside < fs_bytes and "The copy ends before its file system does." not in said:
        out.append(("short cut unsaid", ""))
    if fs == "ntfs":
        return out
    for path, end in sorted(folder_ends.items()):
        above = [] if path == "/" else ["/"] + ["/".join(path.split("/")[:k]) for k in range(1, path.count("/") + 1)]
        if end > inside and all(folder_ends.get(a, 0) <= inside for a in above) \
                and "folder not read whole: " + path not in said:
            out.append(("short folder unsaid", path))
    return out


def fls_live(image, offset_sectors, sector_size):
    """The paths of the live files fls lists in image (the volume offset_sectors sectors of
    sector_size bytes into it; 0 for a volume alone)."""
    args = ["fls", "-r", "-p", "-u"]
    if offset_sectors:
        args += ["-b", str(sector_size), "-o", str(offset_sectors)]
    r = run_tool(args + [image], check=False, timeout=600)
    lines = r.stdout.decode(errors="replace").splitlines()
    if r.returncode and not r.stdout.endswith(b"\n"):
        lines = lines[:-1]
    out = set()
    for line in lines:
        kind, _, rest = line.partition(" ")
        number, _, path = rest.partition(":\t")
        if kind.startswith("r/r"):
            out.add(path)
    return out


def copies_of(s, disk, volume_start, volume_bytes, layouts=None, eligible=()):
    """(name, bytes) of the short copies of disk: less its last sector, less its volume's last
    sector where the disk goes on past the volume, and cut at a 4 KiB boundary between half and
    nineteen twentieths of its (last) volume; for the disks of map shapes also cut early inside it,
    between a twentieth and a quarter; and, where layouts (placements()) holds a file of eligible
    of more than a sector placed before its data, cut a sector or more inside that file's data."""
    size = os.path.getsize(disk)
    rng = random.Random(f"{s['fs']}-{s['seed']}-cut")
    cut = volume_start + int(volume_bytes * rng.uniform(0.5, 0.95)) // 4096 * 4096
    out = [("less its last sector", size - s["sector"])]
    volume_end = volume_start + (volume_bytes + s["sector"] - 1) // s["sector"] * s["sector"]
    if volume_end < size:
        out.append(("less its volume's last sector", volume_end - s["sector"]))
    out.append(("cut inside its volume", cut))
    if s.get("maps"):
        # At least 4 KiB in: a small volume's twentieth rounds down to its
        # very start, a copy that holds nothing of it.
        early = volume_start + max(4096, int(volume_bytes * rng.uniform(0.05, 0.25)) // 4096 * 4096)
        out.append(("cut early inside its volume", early))
    inside = inside_a_file(s, rng, {p: v for p, v in (layouts or {}).items() if p in eligible})
    if inside is not None:
        out.append(("cut inside a file", volume_start + inside))
    return out


def inside_a_file(s, rng, layouts):
    """A volume byte a sector or more inside the data of a file drawn from layouts, on a sector
    boundary, past what places the file; None where no file has room for it."""
    ss = s["sector"]
    files = sorted(p for p, (place, runs, size, _) in layouts.items() if place is not None and runs and size > ss)
    rng.shuffle(files)
    for path in files[:20]:
        place, runs, size, _ = layouts[path]
        k = rng.randrange(1, (size + ss - 1) // ss) * ss
        for start, length in runs:
            if k < length:
                if start + k >= place:
                    return start + k
                break
            k -= length
    return None


def held_of(runs, inside, size):
    """Bytes of a file (its data's runs in file order, volume bytes) from its start up to the first
    one a copy holding the volume's first `inside` bytes does not hold."""
    held = 0
    for start, length in runs:
        held += min(length, max(0, inside - start))
        if start + length > inside:
            break
    return min(held, size)


def check_cut_files(got, whole, layouts, inside, content_of, what):
    """([(kind, path, detail)] of the files a copy holding the volume's first `inside` bytes cuts
    (placed inside, data reaching past its end) that do not come back with every byte the copy
    holds of them, marked; how many such files holding some of their bytes were judged): got and
    whole as in compare_short; content_of(path) the bytes written (None where not known). A file
    the copy holds nothing of may be left out."""
    bad, checked = [], 0
    for path, (place, runs, size, more) in sorted(layouts.items()):
        if place is None or place > inside or not runs or path not in whole or whole[path][0][3]:
            continue
        if max(start + length for start, length in runs) <= inside or more() > inside:
            continue
        data = content_of(path) if content_of else None
        if data is None or len(data) != size:
            continue
        held = held_of(runs, inside, size)
        checked += 1 if held else 0
        want = (held, hashlib.sha1(data[:held]).hexdigest(), held < size)
        mine = got.get(path)
        if not mine:
            if held:
                bad.append(("short cut missing", path, f"{what}: holds {held} of its {size} bytes"))
            continue
        size_got, digest, _, damaged = mine[0]
        if (size_got, digest) != want[:2]:
            bad.append(("short cut bytes", path, f"{what}: ours {size_got} bytes {digest[:8]}, the copy holds "
                        f"{held} of its {size} bytes {want[1][:8]}"))
        elif damaged != want[2]:
            bad.append(("short cut mark", path, f"{what}: {held} of its {size} bytes, "
                        + ("not marked" if want[2] else "marked damaged")))
    return bad, checked


def compare_short(s, disk, img, volume_start, whole, volume, walk, work, klass, content_of=None):
    """Mismatches ((kind, path, detail, class)) of the short copies of disk against the walk of
    the whole one (whole: path -> [(size, sha1, mtime, damaged)]; volume: the volume's number in
    its lines, None where unknown), and the counts (copies made, files inside them, files inside
    that fls lists). walk(image, name) gives the walk's live files of image and its lines on
    standard error. A copy that ends inside the file system must say so, and say each folder of
    FAT and exFAT whose listing it cuts (unsaid()). klass(kind, copy bytes, volume bytes) names a
    mismatch's class. Each file a copy cuts must come back with every byte the copy holds of it,
    marked (check_cut_files; content_of(path) gives the bytes written)."""
    placed, folder_ends, layouts = placements(s["fs"], img, work)
    fs_bytes = file_system_bytes(s["fs"], img)
    bad = []
    counts = {"copies": 0, "inside": 0, "fls": 0, "unplaced": sum(1 for p in whole if p not in placed), "cut": 0}
    volume_bytes = os.path.getsize(img)
    eligible = {p for p in whole if not whole[p][0][3] and content_of and content_of(p) is not None}
    for name, length in copies_of(s, disk, volume_start, volume_bytes, layouts, eligible):
        short = os.path.join(work, "short.img")
        shutil.copyfile(disk, short)
        os.truncate(short, length)
        inside = [p for p in sorted(whole) if p in placed and volume_start + placed[p] <= length]
        what = f"copy {name} ({length} bytes)"
        counts["copies"] += 1
        counts["inside"] += len(inside)
        seen = fls_live(short, volume_start // s["sector"], s["sector"])
        counts["fls"] += sum(1 for p in inside if p in seen)
        try:
            got, notes = walk(short, "short")
        except (RuntimeError, subprocess.TimeoutExpired) as e:
            bad.append(("short walk", "", f"{what}: {str(e)[:300]}", klass("short walk", length, volume_bytes)))
            os.remove(short)
            continue
        for path in inside:
            size, digest, _, damaged = whole[path][0]
            mine = got.get(path)
            if not mine:
                bad.append(("short missing", path, f"{what}: {size} bytes, inside the copy"
                            + ("" if path in seen else "; fls does not list it either"),
                            klass("short missing", length, volume_bytes)))
            elif mine[0][:2] != (size, digest):
                bad.append(("short bytes", path, f"{what}: ours {mine[0][0]} bytes {mine[0][1][:8]}, from the whole "
                            f"copy {size} bytes {digest[:8]}", klass("short bytes", length, volume_bytes)))
            elif mine[0][3] and not damaged:
                bad.append(("short damaged", path, f"{what}: marked damaged, its bytes inside the copy",
                            klass("short damaged", length, volume_bytes)))
        cut, checked = check_cut_files(got, whole, layouts, length - volume_start, content_of, what)
        counts["cut"] += checked
        bad += [(kind, path, detail, klass(kind, length, volume_bytes)) for kind, path, detail in cut]
        for kind, path in unsaid(s["fs"], notes, volume, length - volume_start, fs_bytes, folder_ends):
            detail = "the copy ends inside the file system" if not path else "the folder's listing runs past its end"
            bad.append((kind, path, f"{what}: {detail}, and the walk does not say so",
                        klass(kind, length, volume_bytes)))
        os.remove(short)
    return bad, counts
