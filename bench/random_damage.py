#!/usr/bin/env python3
"""Random damage of one structure at a time, and failing reads, on volumes made with the real tools.

    random_damage.py [--mode MODES] [--count N] [--seed S] [--jobs J] [--build DIR]
                     [--scan-bench PATH] [--hfs-builder PATH] [--timeout SECONDS]
                     [--work DIR] [--keep] [--only I,J,...] [--kinds K,...]
                     [--loop | --page-cache] [--fail-delay MS]
                     [--roads walk,raw,preview,imaging] [--baseline-runs N]
                     [--imaging-bench PATH]
    random_damage.py --die-at-index A-B[:STEP] [--kinds K,...] [--fail-delay MS]
                     [--loop] [--roads walk,save,raw,preview,imaging]
                     [--sweep-timeout SECONDS] ...
    random_damage.py --report DIR/results.jsonl

The runner is the package bench/damage beside this file: a file for each
mode (damage/modes/), one maker of volumes (damage/volumes.py) and one judge
(damage/judge.py, with damage/placing.py for the structures that place the
files).

The run of the new modes (300 volumes, two seeds), from the top of a tree
whose build-release (or build-rel, build) holds bench/scan_bench and
tests/make_hfs_image (cmake --build build-release --target scan_bench
make_hfs_image), as root:

    python3 bench/random_damage.py --mode new --count 300 --seed 1
    python3 bench/random_damage.py --mode new --count 300 --seed 2

It takes some 20 to 40 minutes with --jobs 3 (a dying medium that is read on is
ended 35 s after its death, at the latest at --timeout, 120 s). The failing
structures and the partition maps, read as a file and as a loop device:

    python3 bench/random_damage.py --mode structures --count 300 --seed 1
    python3 bench/random_damage.py --mode structures --count 300 --seed 2 --loop

Each takes some 30 minutes with --jobs 3, the volumes and disks made, saved
and read through the medium undamaged first (some 3 minutes). The bad
sectors read through a loop device's page cache, and media that die with
every failed read taking a second:

    python3 bench/random_damage.py --mode bad-reads --count 300 --seed 3 --loop
    python3 bench/random_damage.py --mode slow-dying --count 100 --seed 4

some 10 minutes each. The sweep of deaths at every read index, each failed
read taking a second:

    python3 bench/random_damage.py --die-at-index 1-100 --fail-delay 1000

It runs each of the 13 volumes and disks of the mode structures 100 times,
some 3 1/2 hours where runs read on after the death (each is then ended 35 s
after it: every ninth index, 156 runs, took 24 minutes), less where they end
in time; without --fail-delay every failed read of a dead medium takes 20 ms,
and the sweep some 25 minutes. To look at one case again:
the same --mode, --seed and options with --only I --keep (its damaged image,
save and results stay in the work folder), or --die-at-index N --kinds KIND
--keep. Without --keep the work folder keeps only results.jsonl.

The volumes: a FAT32, a FAT16 and a FAT12 volume (mkfs.vfat and mtools), an
exFAT volume (mkfs.exfat, written through exfat-fuse on a loop device), an
NTFS volume (mkntfs, written through libntfs-3g by tests/fixtures/ntfs_edit.py),
an HFS Plus volume (the test builder make_hfs_image) and an MBR disk (sfdisk)
holding a FAT32 and an NTFS partition. Each holds photos of random noise in
folders, some deleted, one written into the holes deletion left. The mode
"fields" uses small folders of one cluster; the new modes use folders of
several clusters or index blocks (layout_big: 113 photos, 90 of them in
DCIM/100CAM, a third level below DCIM/200CAM). The modes structures and
dying-index add the disks of DISK_SHAPES (partitioned by sfdisk on a loop
device of their sector size): of 512-byte sectors "ebr" (a FAT16 in the MBR,
a FAT12 and an exFAT volume as logical volumes), "gpt" (the three in a GPT),
"ebr-fn" (a FAT32 in the MBR, a FAT16 then an NTFS volume as logical
volumes) and "ebr-nf" (the FAT32, then NTFS, FAT16 and FAT12 logical: three
EBRs); of 4096-byte sectors, with a FAT16, an exFAT and an NTFS volume made
in such sectors, "mbr4k" (three primary partitions), "ebr4k" (the exFAT in
the MBR, then NTFS and FAT16 logical) and "gpt4k" (the three in a GPT).
Every volume is walked and saved once undamaged with scan_bench IMAGE --walk
--out DIR: what that save gives is the reference; a "folder not read whole"
line or a source said to have stopped there is a mark on an intact volume,
reported at the end.

Then, for each of N volumes, a generator seeded with S and the volume's
number picks a mode (when several are asked for), a volume and its damage:

  fields        one structure: a boot sector field, a FAT entry (in one copy
                or both), a directory entry or exFAT entry set (its checksum
                made good again or not), a byte of the allocation bitmap, an
                MFT record, a run list, an index entry, an HFS volume header
                field or a partition entry (the default, as the first runs).
  folder-bytes  any byte of a folder's listing: FAT and exFAT folder clusters
                (dot entries, free, long-name and deleted slots, the label,
                bitmap and up-case entries), NTFS folders' MFT records (their
                $INDEX_ROOT) and index blocks, HFS catalog nodes; one byte, a
                burst of up to 16, or a whole cluster, record, block or node
                wiped with zeros, ones or noise.
  bad-reads     the undamaged volume served by bench/failing_medium.py
                (FUSE) with reads failing over a folder's cluster, MFT record,
                index block or catalog node, over a file's data, or both. The
                ranges are whole 4 KiB pages, as the page cache failed them
                (with --loop: one to four 512-byte sectors of a folder's unit,
                one to eight of a file's data, for the page cache to fail the
                pages around them).
  dying         the undamaged volume served so that the medium dies at a
                random read or moment of the walk or of the save (the save:
                after the walk's output folder appeared); every read after
                the death fails after 20 ms.
  slow-dying    dying, each failed read taking 1000 ms (--fail-delay), as a
                card reader waits for its time-out.
  structures    the undamaged volume or disk served with reads failing over
                one to three of the structures that place every file (boot
                sectors and their backups, reserved sectors, whole FAT copies
                and single FAT sectors, the exFAT allocation bitmap and
                up-case table, MFT records 0-3 and the MFT mirror; the
                partition map: the MBR, the first EBR or a later one, GPT
                headers and entries in either copy or both, a GPT disk's
                protective MBR; sector 0 and the first 4 KiB of the source
                and of each volume, 4 and 8 KiB on a disk of 4096-byte
                sectors), whole sectors of the volume or disk, now and then
                with a failed read over a folder or a file as in bad-reads;
                the volumes: FAT32, FAT16, FAT12, exFAT and NTFS bare, the MBR
                disk and the disks above (--kinds chooses among them). See "the
                structures that place the files" below for what each failure
                touches and what must be said. The medium answers every other
                read: exit 0, never "the source stopped responding".
  bad-areas     the undamaged volume or disk of the mode structures served
                with one bad area: a run of 1 to 1,000 sectors (a lone
                sector a third of the time, the whole place a sixth) inside
                one place, a structure of a volume (boot sectors and their
                backups, a FAT copy, the exFAT boot regions, FAT,
                allocation bitmap and up-case table, NTFS $Boot (alone
                and with the clusters up to the MFT) and its backup, MFT
                records 0-3 and their mirror, the MFT past them) or of
                the partition map (the MBR, an EBR, a GPT's
                header and entries in either copy, a GPT disk's protective
                MBR), a folder's listing, or a stretch of file data. Judged as the mode structures judges, and with
                --fail-delay its cost against its bound (below).
  new           folder-bytes, bad-reads and dying;  all: the first six.

--die-at-index A-B runs the sweep instead: each volume of the mode structures
(or of --kinds) served so that the medium dies at its A-th read, then at its
A+1-th, ... up to its B-th, counted from scan_bench's first read (its own
size probe, the partition walk, the volume's probe and so on): each run must
end with exit 3 and "the source stopped responding" within 30 s of the death
(90 s at 3 s a failed read). With --roads, on each road named: walk (as
above), save (the reads counted from the first after the walk's output
folder appeared), raw (scan_bench IMAGE --out: the raw scan and its save,
from its first read), preview (scan_bench IMAGE --walk --preview OUT: the
walk, then each find whose row shows a picture previewed in turn as the
results window's preview pane shows a chosen row, through its preview
worker and engine; the reads counted from the first after the previews'
folder OUT/volume-1 appeared) and imaging (imaging_bench SOURCE OUT: the
source imaged whole as Create Image images a disk, its size the system's
listing's; from its first read; imaging_bench says a death as scan_bench
does: "imaging_bench: SOURCE: the source stopped responding", exit 3).

The failing medium serves reads as the program issues them (direct I/O
through FUSE: no page cache, no read-ahead), so a failing sector fails only
the reads that cover it and a dead medium answers nothing. --loop attaches
the served file as a loop device (losetup -r --direct-io=off, of the disk's
sector size: 4096 bytes for the disks of such sectors) and scan_bench reads
the device, as a card in a reader is read: a read through the device's page
cache fails the whole 4 KiB page around a bad sector (and pages cached
before a death answer after it), a read past the cache (O_DIRECT) only the
bad sectors; what a failure touches is still told by the bad sectors alone,
so a reader that tries a failed read again past the cache, sector by sector,
loses no untouched file. The read counts of --die-at-index are then the loop
device's (read-ahead included). --page-cache serves the file through FUSE's
own page cache as the first runs did (a failure takes a whole 4 KiB page;
cached pages answer after a death). --fail-delay MS makes each failed read
take MS milliseconds, a bad sector's as well as a dead medium's.

Which files a damage touches is told at the layouts' section below: a file's
own entry, its data or an ancestor's entry in that ancestor's parent; a
sibling's entry, dot entries and headers touch nothing; a failed read of a
folder's listing touches the files whose entries lie there, and the folder
must be said ("scan_bench: volume N: folder not read whole: PATH", PATH the
folder or an ancestor). In the modes dying and slow-dying every file is
touched; a medium read after its death must end the run within 30 s of the
death, with exit code 3 and "scan_bench: volume N: the source stopped
responding" (dead while scan_bench finds its size: "scan_bench: IMAGE: the
source stopped responding"); a run is ended 35 s after the death.

The damaged volume is walked and saved the same way, and each file of the
reference is compared: the same, or changed (wrong bytes, cut, lengthened,
not there at all), touched or not, with or without a damage line of the save
("damaged: ..." on scan_bench's standard error). HFS volumes are scanned by
signature: there every reference file's bytes must come back under any name
(in the new modes: as many copies as no damage touched).

The cost of failed reads (page mode: --loop, with --fail-delay 1000 or
3000): each run of bad sectors (bad-reads, structures, bad-areas) costs the
failed reads the medium counted, in failed reads' time (it answers one read
at a time, each failed one taking the delay: they are the time the run
waited on them); beside it, by the clock, the seconds the run took beyond
the median of --baseline-runs undamaged runs of its volume and road through
the same medium (run beside one another as the damaged runs are), over the
seconds of one failed read: the run's own work and the machine's noise too.
The failed reads counted are scan_bench's own (imaging_bench's on the road
imaging): each failed read of the program is logged by it (the environment
variable PHOTO_FAILED_READ_LOG, bench/FailedReadLog.h) and each failed read
of the medium by the medium (--failed-log); a failed read of the medium that
came and ended while one of the program's waited, over its bytes (or beside
them, as far as the kernel reads ahead), is the program's (damage/
own_reads.py). Other programs that list the machine's disks read a new loop
device too, its first sectors and structures: their failed reads are not
counted, and the runs they read in are told (the device's openers are looked
for every tenth of a second). Before the counts begin, the system's own look
at the new device (udev's, where a udev daemon runs) is waited for.
Bounds: a lone bad sector at most 3, wherever it lies; a bad area of a
structure with a copy at most 10, whatever its size; a bad area in file data
at most 1.5 a bad sector. Each death (dying, slow-dying, the sweep) is timed
from the death to the line "the source stopped responding": at most 30 s at
a second a failed read, 90 s at 3 s. The roads the runner reaches are
scan_bench's walk and save, its raw scan and save and its walk and previews,
and imaging_bench's imaging of the whole source. On the road preview of the
mode bad-areas the finds' previews are judged against those of the
undamaged volume (an untouched find must show its picture; a touched one
that changed must be said "could not be read" or "part of it could not be
read"); on the road imaging the image against the source (every sector
outside the bad area the source's, those of the area zeros or the
source's, and the area's sectors counted as unread), a bad area of any
place bound as one in file data (every sector is read), as on the road raw
(the raw scan reads every sector as data). The runs of the
page mode, as root from the top of a tree whose build-release (or --build
DIR) holds bench/scan_bench (and bench/imaging_bench for the road imaging:
cmake --build build-release --target scan_bench imaging_bench):

    python3 bench/random_damage.py --mode bad-areas --count 300 --seed 1 \
        --loop --fail-delay 1000
    python3 bench/random_damage.py --mode bad-areas --count 300 --seed 1 \
        --loop --fail-delay 1000 --roads walk,raw
    python3 bench/random_damage.py --die-at-index 1-500 --roads walk,save \
        --loop --fail-delay 1000 --jobs 6
    python3 bench/random_damage.py --mode bad-areas --count 300 --seed 1 \
        --loop --fail-delay 1000 --roads preview,imaging
    python3 bench/random_damage.py --die-at-index 1-500 --roads preview,imaging \
        --loop --fail-delay 1000 --jobs 6

(and the same with --fail-delay 3000). The first gives untouched files lost,
the seconds of a lone bad sector, of a bad area of a structure with a copy
and of a bad sector in file data, each against its bound; the last the
seconds from each death at every read from 1 to 500 of the walk and of the
save to its line, 13,000 runs (--kinds and :STEP make it smaller).

Writes DIR/results.jsonl (one line a volume) and prints the figures: per mode
and file system the volumes, files unchanged and changed, untouched files
changed, changed files without a damage line, unreadable folders not said,
"the source stopped responding" on a medium that answers (structures),
partition maps lost and not said, volumes whose file system could not be
read and not said (structures: the lines MAP_UNREAD_LINE and FS_UNREAD_LINE
at the top), failed reads of the partition map's sectors (in any copy) and
of a volume searched sector by sector not counted ("N sectors could not be
read"), dying media ended late, timed out or not said, the seconds from
a death to the exit, exit codes; then each case (one line a volume; in the
mode structures each case that went wrong with its untouched files lost,
its changed files without a damage line, its partition map and its file
systems said or not), sanitizer reports (with a sanitizer build: --build),
the bytes written against the volume's size, and the costs of failed reads
where each takes --fail-delay. Needs root (loop devices, FUSE),
python3-fusepy and the tools above.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from damage.cli import main  # noqa: E402  (the package lies beside this file)

if __name__ == "__main__":
    main(__doc__)
