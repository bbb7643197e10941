"""The modes of the runner, one file each. A mode file has NAMES (the modes
it runs), one(ctx, i, mode) (volume i's run: a row of results.jsonl) and,
where its figures are its own, report(rows). The modes of the failing
medium (folder-bytes, bad-reads, dying, slow-dying) share the report of
report.report_new; structures and bad-areas share the judge of
placing.consequences."""
import os
import random
import shutil

from ..common import SECTOR

# Every volume kind a mode of the medium picks from, as often as each is named.
KINDS = ["fat32", "fat32", "fat16", "fat12", "exfat", "exfat", "ntfs", "ntfs", "hfs", "mbr"]


def volume_of(ctx, i, kinds=KINDS, every_part=False):
    """Volume i's generator (seeded with the run's seed and i), kind, volume
    (v), partition number (1 up), layout, output folder and sector size: the
    kind one of kinds; the partition of the MBR disk either of its two, or
    with every_part any partition of a disk."""
    rng = random.Random(ctx.a.seed * 100003 + i)
    kind = rng.choice(kinds)
    v = ctx.new[kind]
    if every_part:
        part = rng.randrange(len(v["parts"])) if "parts" in v else 0
    else:
        part = rng.randrange(2) if kind == "mbr" else 0
    return rng, kind, v, part + 1, ctx.layouts[(kind, part)], os.path.join(ctx.work, "out%04d" % i), \
        v.get("ss", SECTOR)


def clean(ctx, out, img=None):
    """Without --keep, the damaged image and the save go."""
    if not ctx.a.keep:
        if img:
            os.remove(img)
        shutil.rmtree(out, ignore_errors=True)
