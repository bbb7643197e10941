"""The mode folder-bytes: any byte of a folder's listing damaged in the
image itself (FAT and exFAT folder clusters: dot entries, free, long-name
and deleted slots, the label, bitmap and up-case entries; NTFS folders' MFT
records and index blocks; HFS catalog nodes): one byte, a burst of up to
16, or a whole cluster, record, block or node wiped with zeros, ones or
noise."""
import os

from ..common import overlaps
from ..judge import judge_run
from ..layouts import owner_keys
from ..scan import scan
from . import clean, volume_of
from .fields import damage_value

NAMES = ["folder-bytes"]


def damage_folder_bytes(b, rng, lay):
    """Any byte of a folder's listing: one byte, a burst of bytes in one unit,
    or a whole unit (cluster, MFT record, index block, catalog node) wiped."""
    folders = [f for f in lay["folders"] if f["regions"]]
    f = rng.choice(folders)
    how = rng.choice(["byte", "byte", "byte", "burst", "unit"])
    name = f["path"] if f["path"] is not None else "the catalog"
    if how == "unit":
        off, n = rng.choice(f["units"])
        fill = rng.choice(["zeros", "ones", "random"])
        b[off:off + n] = bytes(n) if fill == "zeros" else b"\xff" * n if fill == "ones" else rng.randbytes(n)
        hit = [(off, n)]
        what = "folder %s: %d bytes at %d wiped (%s)" % (name, n, off, fill)
    else:
        # What a byte may hit: a file's entry, a structure of no file's
        # (dot entries, headers, the label), free room, or the folder's
        # first entry (set): each its share, where the folder has one.
        owned = [r for r in f["regions"] if r[2] is not None]
        unowned = [r for r in f["regions"] if r[2] is None and any(b[r[0]:r[0] + r[1]])]
        free = [r for r in f["regions"] if r[2] is None and not any(b[r[0]:r[0] + r[1]])]
        first = [r for r in owned if r[2] is owned[0][2]] if owned else []
        kinds = [(k, w) for k, w in ((owned, 0.4), (unowned, 0.3), (free, 0.15), (first, 0.15)) if k]
        pool = rng.choices([k for k, _ in kinds], [w for _, w in kinds])[0]
        start, n, _, label = rng.choice(pool)
        at = start if rng.random() < 0.3 else start + rng.randrange(n)
        if how == "byte":
            b[at] = damage_value(rng, b[at], 1)
            hit = [(at, 1)]
            what = "folder %s: %s, byte %d" % (name, label, at - start)
        else:
            uoff, un = next(((u, m) for u, m in f["units"] if u <= at < u + m), (at, 1))
            k = min(rng.randint(2, 16), uoff + un - at)
            b[at:at + k] = rng.randbytes(k)
            hit = [(at, k)]
            what = "folder %s: %s, %d bytes from byte %d" % (name, label, k, at - start)
    touched = set()
    for start, n, owner, _ in f["regions"]:
        if overlaps([(start, n)], hit):
            touched |= owner_keys(owner)
    return what, touched


def one(ctx, i, mode):
    rng, kind, v, volume, lay, out, ss = volume_of(ctx, i)
    with open(v["img"], "rb") as f:
        b = bytearray(f.read())
    what, touched = damage_folder_bytes(b, rng, lay)
    img = os.path.join(ctx.work, "d%04d.img" % i)
    with open(img, "wb") as f:
        f.write(b)
    got = scan(ctx.a.scan_bench, img, out)
    if kind == "mbr":
        what = "partition %d: %s" % (volume, what)
    row = judge_run(mode, i, kind, v, lay, what, touched, got, out, [], None, ctx.medium.loop)
    clean(ctx, out, img)
    return row
