#!/usr/bin/env python3
"""Seed corpora of the whole-volume fuzz targets, made from real volumes.

    make_volume_seeds.py OUTDIR [FIXTURE_DIR]

Makes small NTFS volumes with mkntfs (clusters of 512 bytes, 4 KiB, 64 KiB
and 2 MiB, and one of 4 KiB sectors), fills them without mounting through
tests/fixtures/ntfs_edit.py (folders, photos, a resident file, a fragmented
pair, deleted files and a deleted folder), and empty exFAT volumes with
mkfs.exfat (clusters of 512 bytes, 4 KiB, 128 KiB and 2 MiB). When
FIXTURE_DIR (the tests' built fixtures) holds exfat_files.img, the exFAT
volume with files written through exfat-fuse, it joins them.

Each volume is written in the FuzzVolumeImage form (FuzzVolumeImage.h): its
length, then the pieces that are not zeros, a run of one byte as a fill.
The MFT's records that hold nothing are left out, long pieces are cut to
their first 64 KiB, and NTFS's $UpCase table, which the reader
never reads, is left out, so a seed stays small; the records cut away read
as zeros, which the reader meets on damaged volumes too.

Writes OUTDIR/ntfs/, OUTDIR/exfat/ (the volume targets' corpora),
OUTDIR/saver/ (the saver target's: a volume of either kind behind the byte
that picks the file system and the size) and OUTDIR/ntfs_record/ (the record
target's: every MFT record in use, of 1 KiB, behind which the byte that
picks the cluster size follows).
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
NTFS_EDIT = os.path.join(HERE, "..", "..", "fixtures", "ntfs_edit.py")
SECTOR = 512
MAX_PIECE = 64 * 1024
MTIME = 1623753000


def run(args, **kwargs):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kwargs)


def jpeg(size, seed):
    """A small JPEG-shaped file: SOI, an APP0 segment, filler, EOI."""
    body = bytes((i * 31 + seed) & 0xFF for i in range(size - 24))
    return b"\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00" + body + b"\xFF\xD9"


def ntfs_volume(work, name, size, cluster, sector=512):
    img = os.path.join(work, name + ".img")
    with open(img, "wb") as f:
        f.truncate(size)
    run(["mkntfs", "-F", "-f", "-q", "-T", "-s", str(sector), "-c", str(cluster), "-L", "FUZZ", img])
    files = {}
    for fname, data in (("a.jpg", jpeg(1500, 1)), ("b.jpg", jpeg(6000, 2)), ("c.jpg", jpeg(3000, 3)),
                        ("d.jpg", jpeg(2500, 4)), ("e.jpg", jpeg(1200, 5)), ("note.txt", b"kept\n")):
        p = os.path.join(work, fname)
        with open(p, "wb") as f:
            f.write(data)
        files[fname] = p
    commands = [
        "mkdir\t/DCIM\twin",
        f"put\t{files['a.jpg']}\t/DCIM/IMG_0001.JPG\twin\t{MTIME}",
        f"put\t{files['b.jpg']}\t/DCIM/Holiday photo.jpg\twin\t{MTIME}",
        f"put\t{files['note.txt']}\t/note.txt\tposix\t{MTIME}",
        f"pair\t{files['c.jpg']}\t/DCIM/pair1.jpg\t{MTIME}\t{files['d.jpg']}\t/DCIM/pair2.jpg\t{MTIME}\t1024",
        "mkdir\t/Old\twin",
        f"put\t{files['e.jpg']}\t/Old/gone.jpg\twin\t{MTIME}",
        "rm\t/DCIM/IMG_0001.JPG",
        "rm\t/Old/gone.jpg",
        "rm\t/Old",
    ]
    run([sys.executable, NTFS_EDIT, img], input="\n".join(commands) + "\n", text=True)
    return img


def exfat_volume(work, name, size, cluster):
    img = os.path.join(work, name + ".img")
    with open(img, "wb") as f:
        f.truncate(size)
    run(["mkfs.exfat", "-L", "FUZZ", "-c", str(cluster), img])
    return img


def empty_records(data):
    """Byte ranges of formatted MFT records ("FILE" at a 1 KiB boundary) that
    hold no attribute: the first attribute is the end marker."""
    cut = []
    at = data.find(b"FILE0")
    while at >= 0:
        if at % 1024 == 0:
            first = struct.unpack_from("<H", data, at + 0x14)[0]
            if first < 1024 - 4 and data[at + first:at + first + 4] == b"\xff\xff\xff\xff":
                cut.append((at, at + 1024))
        at = data.find(b"FILE0", at + 1)
    return cut


def ntfs_upcase(data):
    """The byte range of NTFS's $UpCase table (128 KiB, 0, 1, 2, ... at first),
    which the reader never reads."""
    at = data.find(bytes(range(0, 1)) + b"\x00" + b"".join(struct.pack("<H", i) for i in range(1, 16)))
    while at >= 0 and at % SECTOR:
        at = data.find(data[at:at + 32], at + 1)
    return (at, at + 128 * 1024) if at >= 0 else None


def used_records(path):
    """The MFT records of 1 KiB in use ("FILE" at a 1 KiB boundary, the in-use
    flag set) of the NTFS volume at path."""
    with open(path, "rb") as f:
        data = f.read()
    records = []
    at = data.find(b"FILE")
    while at >= 0:
        if at % 1024 == 0 and at + 1024 <= len(data):
            flags, used, allocated = struct.unpack_from("<HII", data, at + 0x16)
            if flags & 1 and allocated == 1024 and 0 < used <= 1024:
                records.append(data[at:at + 1024])
        at = data.find(b"FILE", at + 1)
    return records


def sparse(path, ntfs):
    """The volume at path in the FuzzVolumeImage form."""
    with open(path, "rb") as f:
        data = bytearray(f.read())
    for lo, hi in empty_records(data):
        data[lo:hi] = bytes(hi - lo)
    if ntfs and ntfs_upcase(data):
        lo, hi = ntfs_upcase(data)
        data[lo:hi] = bytes(hi - lo)
    sectors = len(data) // SECTOR
    out = bytearray(struct.pack("<I", sectors))
    s = 0
    while s < sectors:
        sec = data[s * SECTOR:(s + 1) * SECTOR]
        if sec.count(sec[0]) == SECTOR:
            first, fill = s, sec[0]
            while s < sectors and s - first < 0x7FFF:
                nxt = data[s * SECTOR:(s + 1) * SECTOR]
                if nxt.count(fill) != SECTOR:
                    break
                s += 1
            if fill:
                out += struct.pack("<IHB", first, 0x8000 | (s - first), fill)
            continue
        first = s
        while s < sectors and s - first < MAX_PIECE // SECTOR:
            nxt = data[s * SECTOR:(s + 1) * SECTOR]
            if nxt.count(nxt[0]) == SECTOR:
                break
            s += 1
        out += struct.pack("<IH", first, s - first) + data[first * SECTOR:s * SECTOR]
        # A long piece keeps its start; the rest of it is left out.
        while s < sectors:
            nxt = data[s * SECTOR:(s + 1) * SECTOR]
            if nxt.count(nxt[0]) == SECTOR:
                break
            s += 1
    return bytes(out)


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit("usage: make_volume_seeds.py OUTDIR [FIXTURE_DIR]")
    out = sys.argv[1]
    fixtures = sys.argv[2] if len(sys.argv) == 3 else None
    for kind in ("ntfs", "exfat", "saver", "ntfs_record"):
        os.makedirs(os.path.join(out, kind), exist_ok=True)
    work = tempfile.mkdtemp(prefix="volume-seeds-")
    try:
        ntfs = [
            ntfs_volume(work, "ntfs_c512", 4 << 20, 512),
            ntfs_volume(work, "ntfs_c4k", 8 << 20, 4096),
            ntfs_volume(work, "ntfs_c64k", 16 << 20, 65536),
            ntfs_volume(work, "ntfs_c2m", 64 << 20, 2 << 20),
            ntfs_volume(work, "ntfs_s4k", 16 << 20, 4096, sector=4096),
        ]
        exfat = [
            exfat_volume(work, "exfat_c512", 4 << 20, 512),
            exfat_volume(work, "exfat_c4k", 8 << 20, 4096),
            exfat_volume(work, "exfat_c128k", 16 << 20, 128 << 10),
            exfat_volume(work, "exfat_c2m", 64 << 20, 2 << 20),
        ]
        for img, cluster in zip(ntfs, (512, 4096, 65536, 2 << 20, 4096)):
            shift = cluster.bit_length() - 1 - 9
            base = os.path.splitext(os.path.basename(img))[0]
            for n, record in enumerate(used_records(img)):
                with open(os.path.join(out, "ntfs_record", f"{base}_{n:03d}"), "wb") as f:
                    f.write(record + bytes([shift]))
        if fixtures and os.path.exists(os.path.join(fixtures, "exfat_files.img")):
            exfat.append(os.path.join(fixtures, "exfat_files.img"))
        for kind, images, fs_bit in (("ntfs", ntfs, 0), ("exfat", exfat, 1)):
            for img in images:
                seed = sparse(img, kind == "ntfs")
                base = os.path.splitext(os.path.basename(img))[0]
                with open(os.path.join(out, kind, base), "wb") as f:
                    f.write(seed)
                # The saver's seeds: sizes as stored, and 2^63 - 1.
                for pick in (0, 2):
                    head = bytes([fs_bit | (pick << 1)]) + struct.pack("<Q", 1 << 40)
                    with open(os.path.join(out, "saver", f"{base}_size{pick}"), "wb") as f:
                        f.write(head + seed)
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
