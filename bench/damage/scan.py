"""scan_bench on one image or device: the walk and save (--walk --out), the
raw scan and save (--out alone) or the walk and the previews of its finds
(--walk --preview); or imaging_bench imaging it: with what it said and
when, the lines of standard error each with the moment it came."""
import os
import re
import shutil
import subprocess
import threading
import time

from .common import md5

# The lines scan_bench gives for what it could not read: the partition map
# (a sector of it failed in every copy, so volumes may be missing), a
# volume whose boot sector failed in every copy (a reason may follow), and
# the count of the sectors that could not be read.
MAP_UNREAD_LINE = re.compile(r"^scan_bench: The partition map could not be read whole")
FS_UNREAD_LINE = re.compile(r"^scan_bench: volume (\d+): The file system could not be read\.")
UNREAD_COUNT_LINE = re.compile(r"^(?:scan|imaging)_bench: (\d+) sectors could not be read$")
FOLDER_LINE = re.compile(r"^scan_bench: volume (\d+): folder not read whole: (.*)$")
# A source that stops answering while scan_bench finds its size is named by its path, not by a volume;
# imaging_bench names it by its path.
STOPPED_LINE = re.compile(r"^(?:scan|imaging)_bench: (volume \d+|.+): the source stopped responding$")
# A find previewed on the road preview: its picture's size (", part of it could not be read" after it where
# the pane says so), "could not be read" or "no picture".
PREVIEW_LINE = re.compile(r"^scan_bench: volume (\d+): previewed (.*): (\d+x\d+(?:, part of it could not be read)?|"
                          r"could not be read|no picture)$")
# What each road runs: scan_bench (walk: the walk and the save; raw: the raw scan and its save; preview: the
# walk and the previews of its finds, their engine's folder OUT/volume-N) or imaging_bench (the image
# OUT/imaging_bench.dmg, kept).
ROAD_ARGS = {
    "walk": lambda img, out: [img, "--walk", "--out", out],
    "raw": lambda img, out: [img, "--out", out],
    "preview": lambda img, out: [img, "--walk", "--preview", out],
    "imaging": lambda img, out: [img, out, "--no-dd", "--keep"],
}
IMAGE_NAME = "imaging_bench.dmg"
LATE = 30         # a dying medium's death must be said within this many seconds (at 1 s a failed read or less)
LATE_KILL = 35    # and its run is ended this many seconds after it


def late_bound(fail_delay_ms):
    """The seconds within which a death must be said where each failed read
    takes fail_delay_ms: LATE at a second or less, as many times LATE as a
    failed read takes seconds beyond (90 s at 3 s)."""
    return LATE * max(1.0, (fail_delay_ms or 0) / 1000.0)


def kill_after(fail_delay_ms):
    """The seconds after a death at which its run is ended."""
    return late_bound(fail_delay_ms) + (LATE_KILL - LATE)


RUNNING = set()  # the scan_bench processes running now
RUNNING_LOCK = threading.Lock()


def stop_all():
    """Ends every scan_bench still running (the runner was interrupted)."""
    with RUNNING_LOCK:
        running = list(RUNNING)
    for p in running:
        p.kill()


def _collect(stream, into):
    for line in stream:
        into.append((time.monotonic(), line.rstrip("\n")))


def is_bench_line(line):
    """Whether line is one of a benchmark program's own (not a sanitizer's)."""
    return line.startswith("scan_bench") or line.startswith("imaging_bench")


def scan(bench, img, out, timeout=300, before=None, died=None, walk=True, kill=LATE_KILL, road=None, started=None,
         env=None):
    """scan_bench IMAGE --walk --out OUT (without walk: IMAGE --out OUT, the
    raw scan), or as road says (ROAD_ARGS; bench is then imaging_bench on
    the road imaging): the saved files (size, md5 by path under OUT; none on
    the roads preview and imaging), the previews (by (volume, path): what
    PREVIEW_LINE says of each), the image (its path, or None), the save's
    damage lines, the folders said not read whole ((volume, path)), whether
    the source was said to have stopped and the moment of that line
    (stopped_at, time.monotonic()), whether the partition map was said not
    read whole (map_said), the volumes said to have a file system that could
    not be read (fs_said), whether unread sectors were counted, the exit code
    ("timeout" when it was ended at timeout seconds, or kill seconds after
    the moment died() gives, a medium's death) and the moment it ended.
    before() runs just before it starts, started(pid) just after; env adds
    to its environment."""
    road = road or ("walk" if walk else "raw")
    if os.path.exists(out):
        shutil.rmtree(out)
    if road == "imaging":
        os.makedirs(out)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", ASAN_OPTIONS="detect_leaks=0", **(env or {}))
    if before:
        before()
    start = time.monotonic()
    args = ["taskset", "-c", "2-7", bench] + ROAD_ARGS[road](img, out)
    p = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, errors="replace",
                         env=env)
    if started:
        started(p.pid)
    with RUNNING_LOCK:
        RUNNING.add(p)
    said, printed = [], []
    readers = [threading.Thread(target=_collect, args=(p.stderr, said)),
               threading.Thread(target=_collect, args=(p.stdout, printed))]
    for r in readers:
        r.start()
    rc = None
    while rc is None:
        try:
            rc = p.wait(timeout=0.25)
        except subprocess.TimeoutExpired:
            now = time.monotonic()
            death = died() if died else None
            if now - start > timeout or (death is not None and now - death > kill):
                p.kill()
                p.wait()
                rc = "timeout"
    end = time.monotonic()
    with RUNNING_LOCK:
        RUNNING.discard(p)
    for r in readers:
        r.join()
    p.stdout.close()
    p.stderr.close()
    files = {}
    for root, _, names in os.walk(out) if road in ("walk", "raw") else ():
        for n in names:
            path = os.path.join(root, n)
            with open(path, "rb") as f:
                data = f.read()
            files[os.path.relpath(path, out)] = (len(data), md5(data))
    lines = [l for _, l in said]
    # The previews' lines are kept apart (previews): what is kept of the rest is its end.
    stderr = "".join(l + "\n" for l in lines if not PREVIEW_LINE.match(l))
    damaged = [l[len("damaged: "):] for l in lines if l.startswith("damaged: ")]
    folders = [(int(m.group(1)), m.group(2)) for m in map(FOLDER_LINE.match, lines) if m]
    stopped_at = next((t for t, l in said if STOPPED_LINE.match(l)), None)
    map_said = any(MAP_UNREAD_LINE.search(l) for l in lines)
    fs_said = sorted({int(m.group(1)) for m in map(FS_UNREAD_LINE.search, lines) if m})
    counts = [int(m.group(1)) for m in map(UNREAD_COUNT_LINE.search, lines) if m]
    previews = {(int(m.group(1)), m.group(2)): m.group(3) for m in map(PREVIEW_LINE.match, lines) if m}
    image = os.path.join(out, IMAGE_NAME)
    return dict(rc=rc, files=files, damaged=damaged, folders=folders, stopped=stopped_at is not None,
                previews=previews, image=image if road == "imaging" and os.path.exists(image) else None,
                unread=counts[-1] if counts else None, counted=bool(counts), road=road,
                stopped_at=stopped_at, map_said=map_said, fs_said=fs_said, stderr=stderr[-2000:],
                start=start, end=end, seconds=end - start)
