"""Which of the failing medium's failed reads were the program's own. The
program (scan_bench, imaging_bench) writes each of its failed reads to the
file PHOTO_FAILED_READ_LOG names, the moments it asked and was answered, its
offset and length (bench/FailedReadLog.h); the medium writes each read it
failed, the moments it came and ended, its offset and size (failing_medium.py
--failed-log). The medium answers one read at a time: a failed read of it
that came and ended while one of the program's failed reads waited, over that
read's bytes or beside them as far as the kernel reads ahead, was asked for
that read. Reads of the same disk by other programs (their disk listings
read every disk that comes) meet other moments or other bytes, and are not
counted."""

READ_AHEAD = 128 << 10  # bytes the kernel may read around a read through the page cache
SLACK = 0.005           # seconds between a clock's reading and the read it times


def load(path):
    """The lines of a failed-read log: (came, ended, offset, length)."""
    reads = []
    try:
        with open(path) as f:
            for line in f:
                fields = line.split()
                if len(fields) == 4:
                    reads.append((float(fields[0]), float(fields[1]), int(fields[2]), int(fields[3])))
    except (OSError, ValueError):
        return None
    return reads


def own_failed_reads(program_log, medium_log):
    """How many of the medium's failed reads the program's own failed reads
    asked for, or None where either log is missing."""
    mine, failed = load(program_log), load(medium_log)
    if mine is None or failed is None:
        return None
    mine.sort()
    count = 0
    for came, ended, off, n in failed:
        for asked, answered, at, length in mine:
            if asked - SLACK > came:
                break
            if ended <= answered + SLACK and off < at + length + READ_AHEAD and at < off + n + READ_AHEAD:
                count += 1
                break
    return count
