"""Small helpers every part of the runner uses: running a tool, reading and
writing little-endian fields, byte ranges and their sectors."""
import hashlib
import os
import subprocess
import time

BENCH = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))  # the bench folder
NTFS_EDIT = os.path.join(BENCH, "..", "tests", "fixtures", "ntfs_edit.py")
FAILING_MEDIUM = os.path.join(BENCH, "failing_medium.py")
MIB = 1 << 20
SECTOR = 512  # a sector where no other size is said
PAGE = 4096   # the kernel's page: a read through the page cache fails a whole page


def run(args, **kw):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)


def detach_loop(loop):
    """Detaches a loop device, tried again for a while: a FUSE server just
    unmounted (mount.exfat-fuse) may hold it a moment longer."""
    for _ in range(40):
        if subprocess.run(["losetup", "-d", loop], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0:
            return
        time.sleep(0.25)
    run(["losetup", "-d", loop])


def md5(data):
    return hashlib.md5(data).hexdigest()


def put(b, off, width, value):
    b[off:off + width] = (value & ((1 << (width * 8)) - 1)).to_bytes(width, "little")


def get(b, off, width):
    return int.from_bytes(b[off:off + width], "little")


def overlaps(ranges, others):
    return any(a < c + m and c < a + n for a, n in ranges for c, m in others)


def sectors_of(off, n, ss=SECTOR):
    """The sectors (of ss bytes) that hold bytes off..off+n."""
    return range(off // ss, (off + n + ss - 1) // ss)


def sector_count(ranges, ss=SECTOR):
    """How many sectors of ss bytes the byte ranges cover, each counted once."""
    seen = set()
    for off, n in ranges:
        seen.update(sectors_of(off, n, ss))
    return len(seen)


def page_span(off, n, unit=PAGE):
    a = off // unit * unit
    return a, (off + n + unit - 1) // unit * unit - a


def median(values):
    values = sorted(values)
    return values[len(values) // 2] if values else None


def ranges_text(numbers):
    """1,2,3,5 as "1-3, 5"."""
    out, run_ = [], []
    for n in sorted(numbers):
        if run_ and n == run_[-1] + 1:
            run_.append(n)
            continue
        if run_:
            out.append("%d-%d" % (run_[0], run_[-1]) if len(run_) > 1 else "%d" % run_[0])
        run_ = [n]
    if run_:
        out.append("%d-%d" % (run_[0], run_[-1]) if len(run_) > 1 else "%d" % run_[0])
    return ", ".join(out)


def split_units(ranges, size):
    """The byte ranges cut into pieces of size bytes (the last of each range may be shorter)."""
    return [(a + k, min(size, n - k)) for a, n in ranges for k in range(0, n, size)]
