"""The modes dying and slow-dying: the undamaged volume served so that the
medium dies at a random read or moment of the walk or of the save (the
save: after the walk's output folder appeared); every read after the
death fails after 20 ms (dying) or 1000 ms (slow-dying, as a card reader
waits for its time-out; --fail-delay sets either). Every file is touched;
a medium read after its death must be said (exit 3, "the source stopped
responding") within 30 s of the death at a second a failed read or less,
90 s at 3 s."""
from ..judge import file_key, judge_run
from ..medium import SLOW_DELAY_MS
from . import clean, volume_of

NAMES = ["dying", "slow-dying"]


def pick_death(rng, cal):
    """The death of the medium: at a random read or a random moment, of the
    walk (counted from the first read) or of the save (from the first read
    after the walk's output appeared), within what an undamaged run through
    the medium took."""
    when = rng.choice(["walk", "save"])
    how = rng.choice(["reads", "reads", "delay"])
    if how == "reads":
        top = cal["walk_reads"] if when == "walk" else cal["reads"] - cal["walk_reads"]
        return dict(when=when, how=how, reads=rng.randint(1, max(1, top)))
    top = cal["walk_s"] if when == "walk" else cal["save_s"]
    return dict(when=when, how=how, seconds=round(rng.uniform(0, top), 3))


def describe_death(d):
    at = "read %d" % d["reads"] if d["how"] == "reads" else "%.3f s" % d["seconds"]
    return "the medium dies at %s of the %s" % (at, "walk" if d["when"] == "walk" else "save (after the walk)")


def one(ctx, i, mode):
    rng, kind, v, volume, lay, out, ss = volume_of(ctx, i)
    death = pick_death(rng, ctx.calib[kind])
    what = describe_death(death)
    touched = {it["key"] for it in lay["items"] if "key" in it} if kind == "hfs" else \
        {file_key(rel) for rel in v["ref"]["files"]}
    delay = ctx.a.fail_delay or (SLOW_DELAY_MS if mode == "slow-dying" else None)
    got = ctx.medium.scan(v["img"], out, death=death, timeout=ctx.a.timeout, ss=ss, fail_delay=delay)
    if kind == "mbr":
        what = "partition %d: %s" % (volume, what)
    row = judge_run(mode, i, kind, v, lay, what, touched, got, out, [], death, ctx.medium.loop, fail_delay=delay)
    clean(ctx, out)
    return row
