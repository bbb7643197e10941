"""The maker of volumes: photos of noise on FAT32, FAT16, FAT12, exFAT and
NTFS volumes made with the real tools (mkfs.vfat and mtools, mkfs.exfat and
exfat-fuse, mkntfs and libntfs-3g), an HFS Plus volume of the test builder,
and disks of partition maps (sfdisk) holding them; each walked and saved once
undamaged: the reference every damaged run is judged against."""
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile

from .common import MIB, NTFS_EDIT, detach_loop, get, run
from .scan import scan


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
        detach_loop(loop)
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
        detach_loop(loop)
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


def build_set(scan_bench, work, media, shape, first2, hfs, disks=(), raw=False, preview=False):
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
    GPT). With raw, each is also scanned raw and saved (no walk): the
    reference of the raw road (raw_ref, raw_refdir). With preview, the finds
    of each walk are also previewed (no save): the reference of the road
    preview (preview_ref, its previews by volume and path)."""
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
        v["ref"] = scan(scan_bench, v["img"], v["refdir"])
        marks = v["ref"]["folders"] + (["the source stopped"] if v["ref"]["stopped"] else [])
        v["marks"] = marks
        print("%s: %d files in the reference save, rc %s%s" % (name, len(v["ref"]["files"]), v["ref"]["rc"],
                                                              "; MARKS ON THE INTACT VOLUME: %s" % marks if marks
                                                              else ""), flush=True)
        if raw:
            v["raw_refdir"] = os.path.join(work, "raw-ref-" + name)
            v["raw_ref"] = scan(scan_bench, v["img"], v["raw_refdir"], walk=False)
            print("%s: %d files in the reference save of the raw scan, rc %s" % (
                name, len(v["raw_ref"]["files"]), v["raw_ref"]["rc"]), flush=True)
        if preview:
            v["preview_ref"] = scan(scan_bench, v["img"], os.path.join(work, "preview-ref-" + name), road="preview")
            shown = v["preview_ref"]["previews"]
            pictures = sum(1 for said in shown.values() if "x" in said and "part" not in said)
            print("%s: %d finds previewed, %d pictures whole, rc %s" % (name, len(shown), pictures,
                                                                       v["preview_ref"]["rc"]), flush=True)
            if v["preview_ref"]["rc"] != 0 or pictures != len(shown):
                v["marks"].append("previews of the intact volume: rc %s, %d of %d pictures whole" % (
                    v["preview_ref"]["rc"], pictures, len(shown)))
    return vols


def make_hfs(builder, work, media):
    """The HFS Plus volume of the test builder, holding the first five photos."""
    hfsmedia = os.path.join(work, "hfsmedia")
    os.makedirs(hfsmedia, exist_ok=True)
    for m in media[:5]:
        shutil.copy(m, hfsmedia)
    hfs = os.path.join(work, "hfs.img")
    run([builder, hfs, "16", hfsmedia, "4096"])
    return hfs


# The volumes and disks of the modes structures, bad-areas and dying-index:
# FAT32, FAT16, FAT12, exFAT and NTFS bare; FAT32 and NTFS in an MBR; the
# disks of DISK_SHAPES.
BARE_KINDS = {"fat32", "fat16", "fat12", "exfat", "ntfs"}  # the volumes of no partition map
STRUCTURE_KINDS = ["fat32", "fat16", "fat12", "exfat", "ntfs", "mbr", "ebr", "gpt", "ebr-fn", "ebr-nf", "mbr4k",
                   "ebr4k", "gpt4k"]
