"""The mode bad-areas: the undamaged volume or disk served with one bad
area, a run of 1 to 1,000 sectors (a lone sector a third of the time, the
whole place a sixth: placing.pick_area), inside one place: a structure of the volume or of the partition map, a
folder's listing or a stretch of file data (placing.places). The medium
answers every other read: exit 0, no untouched file lost, what the area
touches said as in the mode structures. With --fail-delay each run has a
cost, in failed reads' time (judge.cost: the failed reads the medium
counted, each the delay long); its bound is 3 for a lone bad sector
wherever it lies, 10 for a bad area of a structure with a copy whatever its
size, 1.5 a bad sector for a bad area in file data (a bad area elsewhere
has its figure, but no bound). On the road raw (--roads) the medium is
scanned raw and saved, and every file of the raw scan's reference save the
area does not touch must come back; the raw scan reads every sector as
data, none as a structure whose copy could be read instead, so a bad area
of any place costs what one in file data costs there (1.5 a bad sector). On the road preview it is walked and
its finds previewed (no save): every find the area does not touch must
show the picture it shows undamaged, and a touched one that changed must
be said ("could not be read", "part of it could not be read"). On the
road imaging it is imaged whole (imaging_bench): every sector outside the
area must come back, each of the area as zeros or its bytes, and the
area's sectors counted as unread; every sector is read there, so a bad
area of any place costs what one in file data costs (1.5 a bad sector),
a lone bad sector 3."""
import os
import random

from ..common import SECTOR, median
from ..judge import COPY_BOUND, DATA_BOUND, LONE_BOUND, cost, judge_run, others_line, seconds_over
from ..placing import DATA, consequences, failed_reads_touch, pick_area
from . import clean
from .structures import lays_of, said_rows
from .structures import report as report_structures

NAMES = ["bad-areas"]

LONE = "a lone bad sector"
COPY = "a bad area of a structure with a copy"
IN_DATA = "a bad area in file data"
ELSEWHERE = "a bad area elsewhere (no bound)"
IMAGED = "a bad area imaged"
SCANNED = "a bad area scanned raw"
COST_CLASSES = [LONE, COPY, IN_DATA, IMAGED, SCANNED, ELSEWHERE]
# Classes bound by the bad sector: every sector of the area is read.
PER_SECTOR = (IN_DATA, IMAGED, SCANNED)
ROADS = ("walk", "raw", "preview", "imaging")


def cost_class(place, sectors, road="walk"):
    """The class of a bad area's cost and its bound, in failed reads' time
    (None: no bound)."""
    if sectors == 1:
        return LONE, LONE_BOUND
    if road == "imaging":
        return IMAGED, DATA_BOUND * sectors
    if road == "raw":
        return SCANNED, DATA_BOUND * sectors
    if place["copy"]:
        return COPY, COPY_BOUND
    if place["cls"] == DATA:
        return IN_DATA, DATA_BOUND * sectors
    return ELSEWHERE, None


def one(ctx, i, mode):
    a = ctx.a
    rng = random.Random(a.seed * 100003 + i)
    kind = rng.choice(a.sweep_kinds)
    road = random.Random("road %d %d" % (a.seed, i)).choice(a.roads)
    v = ctx.new[kind]
    ss = v.get("ss", SECTOR)
    place, area = pick_area(rng, v["places"], ss)
    sectors = area[1] // ss
    what = "%s [%s]: %d sector%s from sector %d" % (place["label"], place["cls"], sectors, "s" * (sectors > 1),
                                                    area[0] // ss)
    out = os.path.join(ctx.work, "out%04d" % i)
    if road == "raw":
        lay = ctx.layouts[(kind, "raw")]
        touched, _ = failed_reads_touch({0: lay}, [area])
        say = []
    elif road == "imaging":
        lay, touched, say = None, set(), []
    else:
        lays = lays_of(ctx, kind, v)
        lay = lays[max(1, place["volume"])]
        touched, say = failed_reads_touch(lays, [area])
        picked = consequences(v["structures"], lays, [area], touched, say)
        picked["classes"] = [place["cls"]]
        touched, say = picked["touched"], picked["say"]
    got = ctx.medium.scan(v["img"], out, fails=[area], timeout=a.timeout, ss=ss, fail_delay=a.fail_delay,
                          road=road)
    row = judge_run(mode, i, kind, v, lay, what, touched, got, out, say, None, ctx.medium.loop,
                    fail_delay=a.fail_delay, baseline=ctx.baseline(kind, road), fails=[area], ss=ss, road=road)
    if road in ("raw", "imaging"):
        # No map nor file system is read on the raw road nor in imaging;
        # what they could not read they count (imaging: the area's sectors
        # exactly).
        uncounted = not got["counted"] if road == "raw" else got["unread"] != row["unread_expected"]
        row.update(classes=[place["cls"]], lost=[], fails=[area], map_lost=[], map_hit=[], map_read=[], fs_lost=[],
                   map_said=got["map_said"], fs_said=got["fs_said"], counted=got["counted"], map_unsaid=False,
                   fs_unsaid=[], map_false=False, fs_other=[], uncounted=uncounted)
    else:
        row.update(said_rows(kind, picked, got))
    klass, bound = cost_class(place, sectors, road)
    row.update(place=place["cls"], place_label=place["label"], copy=place["copy"], sectors=sectors,
               cost_class=klass, bound=bound)
    clean(ctx, out)
    return row


def over(r):
    """Whether a run cost more than its bound (a run ended at its time-out
    cost at least what it shows)."""
    c = cost(r)
    return c is not None and r.get("bound") is not None and c > r["bound"]


def undecided(r):
    """A run ended at its time-out within its bound so far: its cost is not known."""
    return r["rc"] == "timeout" and r.get("bound") is not None and not over(r)


def figure(x):
    return "-" if x is None else "%.1f" % x


def most(values):
    values = [x for x in values if x is not None]
    return max(values) if values else None


def report(rows):
    """The judgement of the mode structures over the bad areas, then their
    cost against the bounds: by class of cost and road, by class of place,
    each run over its bound, and the figures against the bounds."""
    if not rows:
        return
    for r in rows:
        # Classed again from the place: results written before a class was
        # added are reported as the runs made now would be.
        if r.get("place") is not None and r.get("sectors"):
            r["cost_class"], r["bound"] = cost_class(dict(cls=r["place"], copy=r.get("copy")), r["sectors"],
                                                     r.get("road", "walk"))
    report_structures(rows, mode="bad-areas", title="one bad area of 1 to 1,000 sectors in a structure, a "
                                                     "folder's listing or file data; the medium answers every "
                                                     "other read")
    raw = [r for r in rows if r.get("road") == "raw"]
    if raw:
        cases = [r for r in raw if r.get("uncounted")]
        print("raw scans whose bad area was not counted (\"N sectors could not be read\"): %d" % len(cases))
        for r in cases:
            print("  bad-areas %d %s: %s" % (r["volume"], r["kind"], r["damage"]))
    imaged = [r for r in rows if r.get("road") == "imaging"]
    if imaged:
        cases = [r for r in imaged if r.get("uncounted")]
        print("images whose unread sectors were not counted as the bad area's (\"N sectors could not be read\"): "
              "%d" % len(cases))
        for r in cases:
            print("  bad-areas %d %s: %s: counted %s of %s" % (r["volume"], r["kind"], r["damage"], r.get("unread"),
                                                              r.get("unread_expected")))
    costed = [r for r in rows if cost(r) is not None]
    print("bad-areas: " + others_line(rows))
    unknown = [r for r in rows if r.get("fail_delay") and r.get("failed_reads") is None]
    if unknown:
        print("bad-areas: runs whose failed reads are not known (the medium left no counts), costed by the clock: "
              "%d" % len(unknown))
        for r in unknown:
            print("  bad-areas %d %s (%s): %s: by the clock %s" % (r["volume"], r["kind"], r.get("road", "walk"),
                                                                   r["damage"], figure(seconds_over(r))))
    if not costed:
        print("bad-areas: no cost without --fail-delay")
        return
    delays = ", ".join("%d ms" % d for d in sorted({r["fail_delay"] for r in costed}))
    print("== bad-areas: the cost of the bad areas (each failed read %s), in failed reads' time: the failed reads "
          "the medium counted (it answers one read at a time); by the clock: the seconds a run took beyond the "
          "undamaged run through the same medium, over the seconds of one failed read" % delays)
    roads = [road for road in ROADS if any(r.get("road", "walk") == road for r in costed)]
    print("  %-7s %-40s %5s %9s %7s %7s %7s %7s %9s %6s %8s" % (
        "road", "", "runs", "sectors", "cost", "cost", "cost a", "clock", "bound", "over", "time-out"))
    print("  %-7s %-40s %5s %9s %7s %7s %7s %7s %9s %6s %8s" % (
        "", "", "", "", "median", "max", "sector", "max", "", "", "within"))
    for road in roads:
        for klass in COST_CLASSES:
            rs = [r for r in costed if r.get("road", "walk") == road and r["cost_class"] == klass]
            if not rs:
                continue
            costs = [cost(r) for r in rs]
            a_sector = klass in PER_SECTOR
            bound = "-" if klass == ELSEWHERE else "<= %g%s" % (
                DATA_BOUND if a_sector else LONE_BOUND if klass == LONE else COPY_BOUND, " a s." if a_sector else "")
            print("  %-7s %-40s %5d %9s %7s %7s %7s %7s %9s %6s %8s" % (
                road, klass, len(rs), "%d-%d" % (min(r["sectors"] for r in rs), max(r["sectors"] for r in rs)),
                figure(median(costs)), figure(max(costs)), figure(max(cost(r) / r["sectors"] for r in rs)),
                figure(most(seconds_over(r) for r in rs)), bound,
                sum(1 for r in rs if over(r)) if klass != ELSEWHERE else "-",
                sum(1 for r in rs if undecided(r)) if klass != ELSEWHERE else "-"))
    print("by class of place: runs; lone bad sectors: runs, max cost; bad areas: runs, max cost, max cost a sector")
    for road in roads:
        for cls in sorted({r["place"] for r in costed}):
            rs = [r for r in costed if r.get("road", "walk") == road and r["place"] == cls]
            if not rs:
                continue
            lone = [cost(r) for r in rs if r["sectors"] == 1]
            areas = [r for r in rs if r["sectors"] > 1]
            print("  %-7s %-40s %5d %5d %8s %5d %8s %8s" % (
                road, cls, len(rs), len(lone), figure(most(lone)), len(areas),
                figure(most(cost(r) for r in areas)), figure(most(cost(r) / r["sectors"] for r in areas))))
    cases = sorted((r for r in costed if over(r)), key=lambda r: -cost(r) / max(r["bound"], 1e-9))
    print("runs over their bound: %d" % len(cases))
    for r in cases:
        print("  bad-areas %d %s (%s): %s: cost %s%s%s, by the clock %s, bound %g" % (
            r["volume"], r["kind"], r.get("road", "walk"), r["damage"], figure(cost(r)),
            " (the clock's)" if r.get("failed_reads") is None else "",
            " at least (ended at its time-out)" if r["rc"] == "timeout" else "", figure(seconds_over(r)), r["bound"]))
    cases = [r for r in costed if undecided(r)]
    print("runs ended at their time-out within their bound so far (their cost not known): %d" % len(cases))
    for r in cases:
        print("  bad-areas %d %s (%s): %s: cost at least %s, bound %g" % (
            r["volume"], r["kind"], r.get("road", "walk"), r["damage"], figure(cost(r)), r["bound"]))
    ended = [r for r in rows if r["rc"] != "timeout"]
    untouched = sum(1 for r in ended for c in r["changed"] if not c["touched"] and not c.get("guess"))
    print("against the bounds (each failed read %s; in failed reads' time):" % delays)
    print("  untouched files lost or changed: %d (bound 0; of the runs not ended at their time-out, %d of %d)" % (
        untouched, len(ended), len(rows)))
    for klass, bound, unit in ((LONE, LONE_BOUND, ""), (COPY, COPY_BOUND, " whatever its size"),
                               (IN_DATA, DATA_BOUND, " a bad sector"), (IMAGED, DATA_BOUND, " a bad sector"),
                               (SCANNED, DATA_BOUND, " a bad sector")):
        for road in roads:
            rs = [r for r in costed if r["cost_class"] == klass and r.get("road", "walk") == road]
            if not rs:
                continue
            a_sector = klass in PER_SECTOR
            worst = max(cost(r) / (r["sectors"] if a_sector else 1) for r in rs)
            clock = most(seconds_over(r) / (r["sectors"] if a_sector else 1) for r in rs
                         if seconds_over(r) is not None)
            n = sum(1 for r in rs if over(r))
            t = sum(1 for r in rs if undecided(r))
            print("  %s (%s): at most %.1f%s (by the clock %s; bound %g): %d of %d over%s" % (
                klass, road, worst, unit, figure(clock), bound, n, len(rs),
                ", %d ended at their time-out within it so far" % t if t else ""))
