"""The runner's command: its options, the volumes and references it makes
once, the calibration through the failing medium, the runs of each volume
in a pool of jobs, results.jsonl and the figures."""
import argparse
import json
import os
import random
import re
import shutil
import signal
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

from .common import BENCH, SECTOR, median
from .judge import compare_image
from .layouts import layouts_of
from .medium import DEAD_DELAY_MS, SLOW_DELAY_MS, Medium, unmount_all
from .placing import places, structures
from .report import MEDIUM_MODES, report_new
from .scan import kill_after, stop_all
from .volumes import SMALL_MEDIA, STRUCTURE_KINDS, build_set, layout, layout_big, make_hfs, make_media
from .modes import bad_areas, bad_reads, dying, fields, folder_bytes, sweep
from .modes import structures as structures_mode

MODES = ["fields", "folder-bytes", "bad-reads", "dying", "slow-dying", "structures"]  # --mode all
NEW_MODES = ["folder-bytes", "bad-reads", "dying"]                                     # --mode new
MORE_MODES = ["bad-areas"]                                  # named alone, or beside others
BIG_MODES = MEDIUM_MODES + ["structures", "bad-areas", "dying-index"]  # the modes of the volumes of big folders
HFS_MODES = ["fields"] + MEDIUM_MODES                       # the modes that pick HFS volumes too
DISK_MODES = ["structures", "bad-areas", "dying-index"]     # the modes of the disks of partition maps
CALIBRATED_MODES = ["bad-reads", "dying", "slow-dying", "structures", "bad-areas"]
# The save is a road of the sweep alone: elsewhere the walk road saves. preview: the walk and the previews of
# its finds (scan_bench --walk --preview); imaging: the source imaged whole (imaging_bench).
ROADS = ["walk", "save", "raw", "preview", "imaging"]
CALIBRATED_ROADS = ["raw", "preview", "imaging"]  # the roads of the mode bad-areas with baselines of their own
RUNNERS = {name: m for m in (fields, folder_bytes, bad_reads, dying, structures_mode, sweep, bad_areas)
           for name in m.NAMES}


class Run:
    """What the runs of every mode share: the options (a), the work folder,
    the volumes of small folders (old) and of big folders (new), their
    layouts, the failing medium, its calibration (calib: by kind, the reads
    and seconds of the walk and the save of an undamaged run; baselines: by
    kind and road, the median seconds of such runs) and the sweep's runs."""

    def __init__(self, a, work):
        self.a, self.work = a, work
        self.old = self.new = None
        self.layouts, self.calib, self.baselines, self.sweep = {}, {}, {}, []
        self.medium = Medium(a.scan_bench, work, loop=a.loop, page_cache=a.page_cache, imaging=a.imaging_bench)

    def baseline(self, kind, road="walk"):
        return self.baselines.get((kind, road))


def default_build():
    src = os.path.dirname(BENCH)
    for b in ("build-release", "build-rel", "build", "build-test"):
        if os.path.exists(os.path.join(src, b, "bench", "scan_bench")):
            return os.path.join(src, b)
    return None


def main(doc):
    ap = argparse.ArgumentParser(description=doc.split("\n\n")[0],
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=None,
                    help="build folder with bench/scan_bench, bench/imaging_bench and tests/make_hfs_image "
                         "(default: build-release, build-rel, build or build-test of this tree)")
    ap.add_argument("--scan-bench", default=None)
    ap.add_argument("--imaging-bench", default=None)
    ap.add_argument("--hfs-builder", default=None)
    ap.add_argument("--mode", default="fields",
                    help="fields (a file's entry fields, boot sectors, FATs: the first mode), folder-bytes, "
                         "bad-reads, dying, slow-dying, structures, bad-areas; several comma-separated; 'new' "
                         "for folder-bytes, bad-reads and dying, 'all' for the first six")
    ap.add_argument("--die-at-index", default=None, metavar="A-B[:STEP]",
                    help="the sweep of dying media instead of --mode and --count: each volume of the mode "
                         "structures (or of --kinds) dies at its A-th read, at its A+1-th (A+STEP-th), ... up to "
                         "its B-th, counted from the first read of scan_bench (of the save on the road save, of "
                         "the previews on the road preview; imaging_bench's on the road imaging)")
    ap.add_argument("--roads", default="walk",
                    help="comma-separated roads of the sweep and of the mode bad-areas: walk (the walk and the "
                         "save: scan_bench --walk --out), save (the sweep only: the reads counted from the "
                         "save's first), raw (the raw scan and its save: scan_bench --out), preview (the walk and "
                         "the previews of its finds, as the results window's preview pane shows a chosen row: "
                         "scan_bench --walk --preview; the sweep counts the reads from the previews' first), "
                         "imaging (the source imaged whole as Create Image images a disk: imaging_bench); "
                         "default walk")
    ap.add_argument("--kinds", default=None,
                    help="comma-separated volumes and disks of the sweep and of the modes structures and "
                         "bad-areas (default: %s)" % ",".join(STRUCTURE_KINDS))
    ap.add_argument("--sweep-timeout", type=int, default=None,
                    help="seconds after which a run of the sweep is ended whatever befell it (default 120, as "
                         "many times more as a failed read takes seconds beyond one; a run is ended %d s after "
                         "its death anyway, %d s at 3 s a failed read)" % (kill_after(None), kill_after(3000)))
    ap.add_argument("--page-cache", action="store_true",
                    help="serve the failing medium through the kernel's page cache (a read fails a 4 KiB page; "
                         "cached pages answer after a death): the behaviour of the first runs")
    ap.add_argument("--loop", action="store_true",
                    help="page mode: read the failing medium as a disk, a loop device (losetup -r "
                         "--direct-io=off over the served file, of the disk's sector size), through the "
                         "device's page cache as a card reader is read: a failed read there fails its whole "
                         "4 KiB page, a read past the cache only the bad sectors; bad-reads then fails sectors, "
                         "not pages")
    ap.add_argument("--fail-delay", type=int, default=None, metavar="MS",
                    help="each failed read of the medium takes MS milliseconds, a bad sector's as well as a dead "
                         "medium's (default: %d for a dead medium's, none for a bad sector's; %d in the mode "
                         "slow-dying); the runs of bad sectors then have a cost" % (DEAD_DELAY_MS, SLOW_DELAY_MS))
    ap.add_argument("--baseline-runs", type=int, default=None, metavar="N",
                    help="undamaged runs through the medium, each volume and road, whose median seconds the "
                         "cost of failed reads is counted from (default 3 with --fail-delay, else 1)")
    ap.add_argument("--count", type=int, default=300)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--jobs", type=int, default=3)
    ap.add_argument("--timeout", type=int, default=None,
                    help="seconds after which a run through the failing medium is ended (a time-out row; "
                         "default 120, in the mode bad-areas 2,000; as many times more as a failed read takes "
                         "seconds beyond one)")
    ap.add_argument("--work", default=None)
    ap.add_argument("--keep", action="store_true")
    ap.add_argument("--only", default=None,
                    help="comma-separated volume numbers: damage and walk only these (of the same seed)")
    ap.add_argument("--report", default=None, metavar="RESULTS",
                    help="print the figures of a run's results.jsonl again, and nothing else")
    a = ap.parse_args()
    if a.report:
        with open(a.report) as f:
            rows = [json.loads(line) for line in f if line.strip()]
        report_all(rows)
        return
    if a.loop and a.page_cache:
        sys.exit("random_damage: --loop reads the medium through the loop device's page cache: no --page-cache")
    build = a.build or default_build()
    a.scan_bench = a.scan_bench or (build and os.path.join(build, "bench", "scan_bench"))
    a.hfs_builder = a.hfs_builder or (build and os.path.join(build, "tests", "make_hfs_image"))
    a.imaging_bench = a.imaging_bench or (build and os.path.join(build, "bench", "imaging_bench"))
    modes = {"new": NEW_MODES, "all": MODES}.get(a.mode, a.mode.split(","))
    if any(m not in MODES + MORE_MODES for m in modes):
        sys.exit("random_damage: modes are %s, new and all" % ", ".join(MODES + MORE_MODES))
    a.roads = a.roads.split(",")
    if not a.roads or any(r not in ROADS for r in a.roads):
        sys.exit("random_damage: --roads takes %s" % ",".join(ROADS))
    if a.die_at_index:
        m = re.fullmatch(r"(\d+)(?:-(\d+))?(?::(\d+))?", a.die_at_index)
        if not m or int(m.group(1)) < 1 or int(m.group(2) or m.group(1)) < int(m.group(1)) or m.group(3) == "0":
            sys.exit("random_damage: --die-at-index takes A-B or A-B:STEP, 1 <= A <= B")
        a.sweep = (int(m.group(1)), int(m.group(2) or m.group(1)), int(m.group(3) or 1))
        modes = ["dying-index"]
    elif "save" in a.roads:
        sys.exit("random_damage: the road save is the sweep's (--die-at-index): the road walk saves anyway")
    a.sweep_kinds = a.kinds.split(",") if a.kinds else STRUCTURE_KINDS
    if not a.sweep_kinds or any(k not in STRUCTURE_KINDS for k in a.sweep_kinds):
        sys.exit("random_damage: --kinds takes %s" % ",".join(STRUCTURE_KINDS))
    seconds = max(1.0, (a.fail_delay or 0) / 1000.0)
    if a.sweep_timeout is None:
        a.sweep_timeout = int(120 * seconds)
    if a.timeout is None:
        a.timeout = int((2000 if "bad-areas" in modes else 120) * seconds)
    if a.baseline_runs is None:
        a.baseline_runs = 3 if a.fail_delay else 1
    for what, path in (("scan_bench", a.scan_bench), ("make_hfs_image", a.hfs_builder),
                       ("imaging_bench", a.imaging_bench)):
        if what == "make_hfs_image" and not set(modes) & set(HFS_MODES):
            continue
        if what == "imaging_bench" and "imaging" not in a.roads:
            continue
        if not path or not os.access(path, os.X_OK):
            sys.exit("random_damage: no %s (build it, or name it with --build or --%s)" %
                     (what, what.replace("_", "-").replace("make-hfs-image", "hfs-builder")))
    if os.geteuid() != 0:
        sys.exit("random_damage: needs root (loop devices and FUSE mounts)")
    work = a.work or tempfile.mkdtemp(prefix="random-damage-")
    os.makedirs(work, exist_ok=True)
    # Ended by a signal (a run in the background ignores Ctrl+C's unless told
    # otherwise), the runner stops its scans and detaches what it attached.
    signal.signal(signal.SIGINT, signal.default_int_handler)
    signal.signal(signal.SIGTERM, interrupted)
    try:
        run_all(a, modes, work)
    finally:
        stop_all()
        unmount_all()
        if not a.keep:
            for n in os.listdir(work):
                if n != "results.jsonl":
                    p = os.path.join(work, n)
                    shutil.rmtree(p, ignore_errors=True) if os.path.isdir(p) else os.remove(p)


def interrupted(signum, frame):
    raise KeyboardInterrupt("signal %d" % signum)


def make_volumes(ctx, modes):
    """The volumes the modes ask for, their references, layouts, structures
    and places."""
    a, work = ctx.a, ctx.work
    media = make_media(os.path.join(work, "media"), 12, a.seed)
    hfs = make_hfs(a.hfs_builder, work, media) if set(modes) & set(HFS_MODES) else None
    if "fields" in modes:
        ctx.old = build_set(a.scan_bench, work, media, layout, 100, hfs)
    if set(modes) & set(BIG_MODES):
        print("the volumes of the new modes (big folders):")
        small = make_media(os.path.join(work, "media-small"), 16, a.seed, SMALL_MEDIA)
        ctx.new = build_set(a.scan_bench, os.path.join(work, "big"), small, layout_big, 1000, hfs,
                            disks=set(a.sweep_kinds) if set(modes) & set(DISK_MODES) else (),
                            raw="bad-areas" in modes and "raw" in a.roads,
                            preview="bad-areas" in modes and "preview" in a.roads)
        # Each volume's layout, parsed once from the undamaged image.
        ctx.layouts = layouts_of(ctx.new)
        for kind, v in ctx.new.items():
            if kind == "hfs" or not set(modes) & {"structures", "bad-areas"}:
                continue
            with open(v["img"], "rb") as f:
                b = f.read()
            v["structures"] = structures(kind, b, v, ctx.layouts)
            if "bad-areas" in modes:
                v["places"] = places(kind, b, v, ctx.layouts)


def calibrate(ctx, modes):
    """Through the failing medium, undamaged: the same files as the direct
    save, how many reads and seconds the walk and the save take there (the
    first run of each volume), and the median seconds of a.baseline_runs
    such runs each volume and road, in the pool of a.jobs as the damaged runs
    are (the cost of failed reads is counted from them)."""
    a, work = ctx.a, ctx.work
    if not set(modes) & set(CALIBRATED_MODES):
        return
    roads = [r for r in a.roads if r in CALIBRATED_ROADS] if "bad-areas" in modes else []
    jobs = [(kind, "walk", k) for kind in ctx.new for k in range(a.baseline_runs)]
    jobs += [(kind, road, k) for road in roads for kind in a.sweep_kinds for k in range(a.baseline_runs)]

    def one(job):
        kind, road, k = job
        v = ctx.new[kind]
        out = os.path.join(work, "big", "cal-%s-%s-%d" % (kind, road, k))
        got = ctx.medium.scan(v["img"], out, arm=road == "walk", ss=v.get("ss", SECTOR), road=road)
        # Through the failing medium, undamaged, each road gives what it gives read directly.
        if road == "preview" and got["previews"] != v["preview_ref"]["previews"]:
            got["mark"] = "through the failing medium: not the previews of the direct run"
        if road == "imaging" and not compare_image(v["img"], got, (), v.get("ss", SECTOR))["same"]:
            got["mark"] = "through the failing medium: not an image of the source"
        shutil.rmtree(out, ignore_errors=True)
        return job, got

    pool = ThreadPoolExecutor(a.jobs)
    try:
        done = dict(pool.map(one, jobs))
    except BaseException:
        pool.shutdown(wait=False, cancel_futures=True)
        raise
    pool.shutdown()
    for kind, v in ctx.new.items():
        for road in ["walk"] + roads:
            runs = [done[(kind, road, k)] for k in range(a.baseline_runs) if (kind, road, k) in done]
            if runs:
                ctx.baselines[(kind, road)] = median(r["seconds"] for r in runs)
        for road in roads:
            marks = {done[(kind, road, k)].get("mark") for k in range(a.baseline_runs) if (kind, road, k) in done}
            v["marks"] += sorted("%s (%s)" % (m, road) for m in marks if m)
        got = done[(kind, "walk", 0)]
        m = got["medium"]
        armed = got["armed"] or got["end"]
        ctx.calib[kind] = dict(reads=m.get("reads", 1), walk_reads=m.get("reads_at_arm") or m.get("reads", 1),
                               walk_s=armed - (m.get("first_read") or got["start"]), save_s=got["end"] - armed)
        cal = ctx.calib[kind]
        same = got["files"] == v["ref"]["files"]
        marks = got["folders"] + (["the source stopped"] if got["stopped"] else [])
        v["marks"] = v["marks"] + ["through the failing medium: %s" % m for m in marks]
        if not same:
            v["marks"].append("through the failing medium: not the files of the direct save")
        print("%s through the failing medium: %d files, %s the direct save, %d reads (%d before the save), "
              "walk %.2f s, save %.2f s, rc %s%s%s" % (
                  kind, len(got["files"]), "as" if same else "NOT AS", cal["reads"], cal["walk_reads"],
                  cal["walk_s"], cal["save_s"], got["rc"],
                  "; marks on the intact volume: %s" % marks if marks else "",
                  "; baseline %s" % ", ".join("%s %.2f s" % (road, ctx.baselines[(kind, road)])
                                              for road in ["walk"] + roads if (kind, road) in ctx.baselines)
                  if a.baseline_runs > 1 or roads else ""), flush=True)


def run_all(a, modes, work):
    ctx = Run(a, work)
    make_volumes(ctx, modes)
    calibrate(ctx, modes)
    if modes == ["dying-index"]:
        ctx.sweep = sweep.runs(a)

    def one(i):
        if ctx.sweep:
            return sweep.one(ctx, i, "dying-index")
        mode = modes[0] if len(modes) == 1 else random.Random("mode %d %d" % (a.seed, i)).choice(modes)
        return RUNNERS[mode].one(ctx, i, mode)

    rows = []
    pool = ThreadPoolExecutor(a.jobs)
    try:
        with open(os.path.join(work, "results.jsonl"), "w") as log:
            which = [int(x) for x in a.only.split(",")] if a.only else range(len(ctx.sweep) if ctx.sweep else a.count)
            for row in pool.map(one, which):
                rows.append(row)
                log.write(json.dumps(row) + "\n")
                log.flush()
    except BaseException:
        # Interrupted: the volumes not started yet are not started at all.
        pool.shutdown(wait=False, cancel_futures=True)
        raise
    pool.shutdown()
    print("seed %d, modes %s" % (a.seed, ",".join(modes)))
    report_all(rows)
    marks = [(kind, m) for vs in (ctx.old, ctx.new) if vs for kind, v in vs.items() for m in v["marks"]]
    print("marks on the intact volumes (folders said, the source said to have stopped): %d" % len(marks))
    for kind, m in marks:
        print("  %s: %s" % (kind, m))
    print("results:", os.path.join(work, "results.jsonl"))


def report_all(rows):
    """The figures of every mode of rows."""
    if any(r.get("mode", "fields") == "fields" for r in rows):
        fields.report([r for r in rows if r.get("mode", "fields") == "fields"])
    if any(r.get("loop") for r in rows):
        print("the failing medium read as a loop device, through its page cache")
    report_new([r for r in rows if r.get("mode") in MEDIUM_MODES])
    structures_mode.report([r for r in rows if r.get("mode") == "structures"])
    bad_areas.report([r for r in rows if r.get("mode") == "bad-areas"])
    sweep.report([r for r in rows if r.get("mode") == "dying-index"])
