"""The mode bad-reads: the undamaged volume served by the failing medium
with reads failing over a folder's cluster, MFT record, index block or
catalog node, over a file's data, or both: whole 4 KiB pages, as the page
cache failed them (with --loop: one to four sectors of a folder's unit,
one to eight of a file's data, for the page cache to fail the pages around
them)."""
from ..common import PAGE, page_span
from ..judge import judge_run
from ..placing import failed_reads_touch
from . import clean, volume_of

NAMES = ["bad-reads"]


def pick_bad_reads(rng, lay, volume, sector=None):
    """Bad ranges over a folder's listing, over a file's data, or both. The
    touched keys, the ranges and the folders that must be said. The ranges
    are whole 4 KiB pages, as the page cache fails them; with sector (the
    bytes of a sector, read through a loop device), one to four sectors of a
    folder's unit and one to eight of a file's data, as a medium's bad
    sectors lie, for its page cache to fail whole pages around them."""
    choice = rng.choice(["folder", "folder", "data", "folder and data"])
    fails, what = [], []
    if "folder" in choice:
        f = rng.choice([f for f in lay["folders"] if f["units"]])
        off, n = rng.choice(f["units"])
        if sector:
            k = rng.randint(1, 4)
            at = off + rng.randrange(max(1, n // sector)) * sector
            a, n = page_span(at, min(k * sector, off + n - at), sector)
        else:
            if n > PAGE and rng.random() < 0.5:
                off += rng.randrange(n // PAGE) * PAGE
                n = PAGE
            a, n = page_span(off, n)
        fails.append((a, n))
        what.append("folder %s: bytes %d-%d" % (f["path"] or "catalog", a, a + n))
    if "data" in choice:
        files = [it for it in lay["items"] if it["data"] and "key" in it]
        it = rng.choice(files)
        start, size = rng.choice(it["data"])
        at = start + rng.randrange(max(1, size))
        a, n = page_span(at, rng.randint(1, 8) * sector, sector) if sector else \
            page_span(at, rng.randint(1, 4) * PAGE)
        fails.append((a, n))
        what.append("data of %s: bytes %d-%d" % (it["name"], a, a + n))
    touched, say = failed_reads_touch({volume: lay}, fails)
    if "folder" not in choice and say:
        what.append("the failed sectors hold a cluster of %s too" % ", ".join(p for _, p in say))
    return "; ".join(what), touched, fails, say


def one(ctx, i, mode):
    rng, kind, v, volume, lay, out, ss = volume_of(ctx, i)
    what, touched, fails, say = pick_bad_reads(rng, lay, volume, ss if ctx.medium.loop else None)
    got = ctx.medium.scan(v["img"], out, fails=fails, timeout=ctx.a.timeout, ss=ss, fail_delay=ctx.a.fail_delay)
    if kind == "mbr":
        what = "partition %d: %s" % (volume, what)
    row = judge_run(mode, i, kind, v, lay, what, touched, got, out, say, None, ctx.medium.loop,
                    fail_delay=ctx.a.fail_delay, baseline=ctx.baseline(kind), fails=fails,
                    ss=ss if ctx.medium.loop else 512)
    clean(ctx, out)
    return row
