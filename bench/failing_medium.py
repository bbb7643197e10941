#!/usr/bin/env python3
"""Serves an image read-only through FUSE as MOUNTPOINT/src.img, with reads that fail as a bad or a
dying medium's do (bench/random_damage.py drives it; it may be run by hand too):

    failing_medium.py IMAGE MOUNTPOINT [--fail A-B,C-D] [--die-after N | --die-in S] [--arm PATH]
                      [--die-when PATH] [--gone-while PATH] [--death-file PATH] [--dead-delay MS]
                      [--fail-delay MS] [--delay MS] [--stats PATH] [--stats-live PATH] [--page-cache]

--fail A-B,...   a read that overlaps one of these byte ranges of the image fails (EIO): bad sectors.
--die-after N    the medium dies at the N-th read after it was armed (N >= 1): that read and every
                 later one fail (with --page-cache, pages the kernel already holds still answer).
--die-in S       the medium dies S seconds after the first read after it was armed.
--arm PATH       the count of --die-after and the clock of --die-in start once PATH exists (default:
                 at the first read).
--die-when PATH  the medium dies at the first read after PATH exists.
--gone-while P   every read fails while P exists, and answers again once it is removed: a card pulled
                 and put back in (its failed reads count as reads of a dead medium).
--death-file P   the moment of the death (time.monotonic(), the clock of CLOCK_MONOTONIC) is written
                 to P when the first read fails for it: the moment of the read that --die-after
                 names, the moment --die-in names (not the later read that found the medium dead).
--dead-delay MS  every failed read of a dead medium takes MS milliseconds first (a dead card reader
                 answers slowly, and a program that reads on should pay for it as it would there).
--fail-delay MS  every read that fails takes MS milliseconds first, a bad range's as well as a dead
                 medium's (a card reader waiting for its time-out: 1000 and more); a dead medium's
                 read waits the longer of this and --dead-delay.
--delay MS       every read takes MS milliseconds first (a slow medium).
--stats PATH     on unmount, one JSON line: reads, reads before the arm path showed (null when it
                 never did), reads failed for the ranges, reads failed after the death, and the
                 moments (time.monotonic()) of the first read and of the first read after the arm.
--stats-live P   the same counts, written anew (whole, by a rename) after every read that fails:
                 the counts at any moment, where the ones written on unmount would come too late
                 (a loop device's page cache may go on asking after its reader ended) or never
                 (a server ended before it was unmounted).
--log PATH       one line for every read, as it arrives: its offset, its size, and ok or failed.
--failed-log P   one line for every read that fails, as it ends: the moments it came and ended
                 (time.monotonic()), its offset and its size; the program's own failed reads are told
                 apart from other programs' reads of the same disk with them (bench/FailedReadLog.h).
--page-cache     let the kernel cache the file's pages (kernel_cache): a read then fails a whole
                 4 KiB page at a time, cached pages answer after a death and their reads are not
                 counted here.

By default every read reaches this server as the program issued it (direct_io: no page cache, no
read-ahead), so a failing range of one 512-byte sector fails only the reads that cover its bytes, a
dead medium answers nothing, and the read count is the program's own (a read longer than the
kernel's largest FUSE request, 128 KiB or more, arrives in pieces). Attached as a loop device
(`losetup -r --direct-io=off -f --show MOUNTPOINT/src.img`), the file is read as a card reader is:
a buffered read of the device goes through its page cache and fails the whole 4 KiB page around a
bad sector, while an O_DIRECT read of the device fails only the sectors it covers (the reads then
counted here are the loop device's, read-ahead included). Needs python3-fusepy and root; detach
the loop device first, then unmount with `fusermount -u MOUNTPOINT`.
"""
import argparse
import errno
import json
import os
import stat
import sys
import time

sys.path.append("/usr/lib/python3/dist-packages")  # where Debian's python3-fusepy lies
try:
    from fusepy import FUSE, FuseOSError, Operations
except ImportError:
    from fuse import FUSE, FuseOSError, Operations


class FailingMedium(Operations):
    def __init__(self, a):
        self.fd = os.open(a.image, os.O_RDONLY)
        self.size = os.fstat(self.fd).st_size
        self.fail = [tuple(map(int, r.split("-"))) for r in (a.fail or "").split(",") if r]
        self.die_after, self.die_in, self.arm, self.die_when = a.die_after, a.die_in, a.arm, a.die_when
        self.gone_while = a.gone_while
        self.death_file, self.stats, self.stats_live = a.death_file, a.stats, a.stats_live
        self.dead_delay, self.delay = a.dead_delay / 1000.0, a.delay / 1000.0
        self.fail_delay = a.fail_delay / 1000.0
        self.reads = 0
        self.reads_at_arm = None if a.arm else 0
        self.failed_ranges = 0
        self.failed_dead = 0
        self.dead = False
        self.first_read = self.armed_at = None
        self.death_at = None
        self.log = open(a.log, "a", buffering=1) if a.log else None
        self.failed_log = open(a.failed_log, "a", buffering=1) if a.failed_log else None

    def getattr(self, path, fh=None):
        if path == "/":
            return dict(st_mode=stat.S_IFDIR | 0o555, st_nlink=2)
        if path == "/src.img":
            return dict(st_mode=stat.S_IFREG | 0o444, st_nlink=1, st_size=self.size)
        raise FuseOSError(errno.ENOENT)

    def readdir(self, path, fh):
        return [".", "..", "src.img"]

    def open(self, path, flags):
        if flags & (os.O_WRONLY | os.O_RDWR):
            raise FuseOSError(errno.EROFS)
        return 0

    def dies_now(self, now):
        if self.die_when and os.path.exists(self.die_when):
            self.death_at = now
            return True
        if self.reads_at_arm is None and os.path.exists(self.arm):
            self.reads_at_arm = self.reads - 1
        if self.reads_at_arm is None:
            return False
        if self.armed_at is None:
            self.armed_at = now
        if self.die_after and self.reads - self.reads_at_arm >= self.die_after:
            self.death_at = now
            return True
        if self.die_in is not None and now >= self.armed_at + self.die_in:
            self.death_at = self.armed_at + self.die_in
            return True
        return False

    def read(self, path, size, offset, fh):
        self.reads += 1
        now = time.monotonic()
        if self.first_read is None:
            self.first_read = now
        if self.delay:
            time.sleep(self.delay)
        if not self.dead and self.dies_now(now):
            self.dead = True
            if self.death_file:
                with open(self.death_file, "w") as f:
                    f.write("%.6f\n" % self.death_at)
        if self.dead or (self.gone_while and os.path.exists(self.gone_while)):
            self.note(offset, size, "failed")
            self.failed_dead += 1
            if max(self.dead_delay, self.fail_delay):
                time.sleep(max(self.dead_delay, self.fail_delay))
            self.note_failed(now, offset, size)
            self.write_live()
            raise FuseOSError(errno.EIO)
        if any(offset < b and a < offset + size for a, b in self.fail):
            self.note(offset, size, "failed")
            self.failed_ranges += 1
            if self.fail_delay:
                time.sleep(self.fail_delay)
            self.note_failed(now, offset, size)
            self.write_live()
            raise FuseOSError(errno.EIO)
        self.note(offset, size, "ok")
        return os.pread(self.fd, size, offset)

    def note(self, offset, size, how):
        if self.log:
            self.log.write("%.3f %d %d %s\n" % (time.monotonic(), offset, size, how))

    def note_failed(self, came, offset, size):
        if self.failed_log:
            self.failed_log.write("%.6f %.6f %d %d\n" % (came, time.monotonic(), offset, size))

    def counts(self):
        return json.dumps(dict(reads=self.reads, reads_at_arm=self.reads_at_arm, failed_ranges=self.failed_ranges,
                               failed_dead=self.failed_dead, first_read=self.first_read,
                               armed_at=self.armed_at)) + "\n"

    def write_stats(self):
        if self.stats:
            with open(self.stats, "w") as f:
                f.write(self.counts())

    def write_live(self):
        if self.stats_live:
            with open(self.stats_live + ".new", "w") as f:
                f.write(self.counts())
            os.replace(self.stats_live + ".new", self.stats_live)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("image")
    ap.add_argument("mountpoint")
    ap.add_argument("--fail", default="")
    ap.add_argument("--die-after", type=int, default=0)
    ap.add_argument("--die-in", type=float, default=None)
    ap.add_argument("--arm", default=None)
    ap.add_argument("--die-when", default=None)
    ap.add_argument("--gone-while", default=None)
    ap.add_argument("--death-file", default=None)
    ap.add_argument("--dead-delay", type=float, default=0)
    ap.add_argument("--fail-delay", type=float, default=0)
    ap.add_argument("--delay", type=float, default=0)
    ap.add_argument("--stats", default=None)
    ap.add_argument("--stats-live", default=None)
    ap.add_argument("--page-cache", action="store_true")
    ap.add_argument("--log", default=None)
    ap.add_argument("--failed-log", default=None)
    a = ap.parse_args()
    medium = FailingMedium(a)
    try:
        if a.page_cache:
            FUSE(medium, a.mountpoint, foreground=True, ro=True, nothreads=True, kernel_cache=True)
        else:
            FUSE(medium, a.mountpoint, foreground=True, ro=True, nothreads=True, direct_io=True)
    finally:
        medium.write_stats()


if __name__ == "__main__":
    main()
