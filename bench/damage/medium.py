"""The failing medium: an image served by failing_medium.py through FUSE,
its reads failing over given byte ranges (bad sectors) or all of them after
a death, each failed read taking as long as asked; read by scan_bench (or
imaging_bench on the road imaging) as the served file (each read reaching
the server as issued) or as a loop device over it (through the device's
page cache, as a card in a reader is read)."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

from .common import FAILING_MEDIUM, run
from .openers import OpenerWatch, settle
from .own_reads import own_failed_reads
from .scan import kill_after, scan

DEAD_DELAY_MS = 20   # each read of a dead medium fails after this long
SLOW_DELAY_MS = 1000  # each failed read of the mode slow-dying takes this long (a card reader's time-out)
MOUNTS = {}          # mount point -> its server, until unmounted
LOOPS = set()        # loop devices attached over a served image, until detached
MOUNTS_LOCK = threading.Lock()


def detach(loop):
    for _ in range(40):
        if subprocess.run(["losetup", "-d", loop], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0:
            break
        time.sleep(0.25)
    with MOUNTS_LOCK:
        LOOPS.discard(loop)


def unmount(mnt):
    with MOUNTS_LOCK:
        server = MOUNTS.pop(mnt, None)
    for _ in range(40):
        if not os.path.ismount(mnt):
            break
        if subprocess.run(["fusermount", "-u", mnt], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0:
            break
        time.sleep(0.25)
    else:
        subprocess.run(["fusermount", "-u", "-z", mnt], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if server is not None:
        try:
            server.wait(timeout=20)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()


def unmount_all():
    with MOUNTS_LOCK:
        loops, left = list(LOOPS), list(MOUNTS)
    for loop in loops:
        detach(loop)
    for mnt in left:
        unmount(mnt)


class Medium:
    """How the failing media of one run are read: scan_bench (bench) or
    imaging_bench (imaging, on the road imaging), the work folder, whether
    as a loop device (loop: through the device's page cache) or through
    FUSE's own page cache (page_cache: the first runs' way; by default every
    read reaches the server as issued)."""

    def __init__(self, bench, work, loop=False, page_cache=False, imaging=None):
        self.bench, self.work, self.loop, self.page_cache = bench, work, loop, page_cache
        self.imaging = imaging

    def scan(self, img, out, fails=(), death=None, timeout=300, arm=False, ss=512, fail_delay=None, walk=True,
             road=None):
        road = road or ("walk" if walk else "raw")
        return medium_scan(self.imaging if road == "imaging" else self.bench, img, out, self.work, fails, death,
                           timeout, arm, ss, fail_delay, self.loop, self.page_cache, road=road)


# The roads whose reads a death may be counted from after a folder of theirs
# appeared (OUT/volume-1): the save's (after the walk) and the previews'.
ARMED_DEATHS = {"save": "walk", "preview": "preview"}


def medium_scan(bench, img, out, work, fails=(), death=None, timeout=300, arm=False, ss=512, fail_delay=None,
                loop_device=False, page_cache=False, walk=True, road=None):
    """scan_bench on img served by failing_medium.py: reads over fails
    (byte ranges) fail; death (dict: when "walk", "save" or "preview", how
    "reads" with reads, or "delay" with seconds) kills the medium at a read
    count or a moment, from the first read or (after OUT/volume-1 appeared:
    the walk's output, the previews' folder) of the save or of the previews.
    With arm, the moment OUT/volume-1 appeared is measured (the
    calibration). With loop_device the served file is attached read-only as
    a loop device of ss-byte sectors (its reads through the device's page
    cache) and scan_bench reads that. Without walk, scan_bench scans it raw
    (no walk: no "save" death either); road names the road in place of walk
    (scan.ROAD_ARGS: bench is imaging_bench on the road imaging; a death
    "save" needs the road walk, "preview" the road preview, and whatever
    road "walk" counts from the first read). Each failed read takes fail_delay
    milliseconds (a dead medium's at least DEAD_DELAY_MS). A run whose medium
    died is ended kill_after(fail_delay) seconds after the death. Adds to
    scan's result: medium (the server's counts), died (the moment of the
    death, or None) and armed; own_failed, the medium's failed reads that
    scan_bench's own failed reads asked for (own_reads: not those of other
    programs that read the same disk meanwhile), medium_at_start, the
    medium's counts as scan_bench began (the system's look at a new loop
    device is over by then), and others, the programs that had the loop
    device open while scan_bench ran."""
    road = road or ("walk" if walk else "raw")
    if death and death["when"] in ARMED_DEATHS and road != ARMED_DEATHS[death["when"]]:
        raise ValueError("the road %s makes no folder of the %s: its medium cannot die there" % (road, death["when"]))
    side = tempfile.mkdtemp(prefix="medium-", dir=work)
    mnt = os.path.join(side, "mnt")
    os.mkdir(mnt)
    stats, death_file = os.path.join(side, "stats.json"), os.path.join(side, "death")
    live = os.path.join(side, "live.json")
    medium_log, own_log = os.path.join(side, "medium-failed.log"), os.path.join(side, "own-failed.log")
    armed_path = os.path.join(out, "volume-1")
    args = [sys.executable, FAILING_MEDIUM, img, mnt, "--stats", stats, "--stats-live", live, "--death-file",
            death_file, "--failed-log", medium_log]
    if page_cache:
        args.append("--page-cache")
    if fails:
        args += ["--fail", ",".join("%d-%d" % (a, a + n) for a, n in fails)]
    if fail_delay:
        args += ["--fail-delay", str(fail_delay)]
    if death:
        args += ["--dead-delay", str(DEAD_DELAY_MS)]
        if death["how"] == "reads":
            args += ["--die-after", str(death["reads"])]
        else:
            args += ["--die-in", str(death["seconds"])]
        if death["when"] in ARMED_DEATHS:
            args += ["--arm", armed_path]
    elif arm:
        args += ["--arm", armed_path]
    server_err = open(os.path.join(side, "server.err"), "w+")
    server = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=server_err)
    with MOUNTS_LOCK:
        MOUNTS[mnt] = server
    moments = dict(died=None, armed=None)
    done = threading.Event()

    def watch():
        # The moment the walk's output appears.
        while not os.path.exists(armed_path):
            if done.wait(0.002):
                return
        moments["armed"] = time.monotonic()

    def died():
        if moments["died"] is None and os.path.exists(death_file):
            try:
                with open(death_file) as f:
                    moments["died"] = float(f.read())
            except ValueError:
                pass  # being written
        return moments["died"]

    watcher = threading.Thread(target=watch)
    loop = None
    openers = None
    try:
        for _ in range(400):
            if os.path.ismount(mnt) or server.poll() is not None:
                break
            time.sleep(0.05)
        if not os.path.ismount(mnt):
            server_err.seek(0)
            raise RuntimeError("failing_medium.py did not mount %s: %s" % (img, server_err.read()[-500:]))
        source = os.path.join(mnt, "src.img")
        if loop_device:
            with MOUNTS_LOCK:
                loop = subprocess.check_output(["losetup", "-r", "--direct-io=off", "--sector-size", str(ss), "-f",
                                                "--show", source]).decode().strip()
                LOOPS.add(loop)
            # No page of a device this number served before may answer for this one.
            run(["blockdev", "--flushbufs", loop])
            # The system's own look at a new disk is over before the counts begin.
            settle()
            openers = OpenerWatch(loop)
            openers.start()
            source = loop
        at_start = {}

        def before():
            at_start.update(read_counts(live))
            if arm:
                watcher.start()

        try:
            got = scan(bench, source, out, timeout, before=before, died=died if death else None,
                       kill=kill_after(fail_delay), road=road, started=openers.also_ours if openers else None,
                       env={"PHOTO_FAILED_READ_LOG": own_log})
        finally:
            if openers:
                openers.stop()
        got.update(medium_at_start=at_start, others=openers.others() if openers else [],
                   own_failed=own_failed_reads(own_log, medium_log))
        # The failed reads as scan_bench ended: a loop device's page cache may
        # go on asking after it, and a server that is slow to go writes no
        # counts on unmount.
        got["medium_at_end"] = read_counts(live)
    finally:
        done.set()
        if watcher.ident is not None:
            watcher.join()
        if loop:
            detach(loop)
        unmount(mnt)
        server_err.close()
    got["medium"] = read_counts(stats) or got["medium_at_end"]
    if death:
        moments["died"] = None
        died()
    got["died"], got["armed"] = moments["died"], moments["armed"]
    shutil.rmtree(side, ignore_errors=True)
    return got



def read_counts(path):
    """The counts failing_medium.py wrote to path, or {}."""
    try:
        with open(path) as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}
