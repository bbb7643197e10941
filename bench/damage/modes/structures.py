"""The mode structures: the undamaged volume or disk served with reads
failing over one to three of the structures that place every file (boot
sectors and their backups, reserved sectors, whole FAT copies and single FAT
sectors, the exFAT allocation bitmap and up-case table, MFT records 0-3 and
the MFT mirror; the partition map: the MBR, the first EBR or a later one,
GPT headers and entries in either copy or both, a GPT disk's protective
MBR; sector 0 and the first 4 KiB of the source and of each volume, 4 and
8 KiB on a disk of 4096-byte sectors), whole sectors of the volume or disk,
now and then with a failed read over a folder or a file as in bad-reads.
The medium answers every other read: exit 0, never "the source stopped
responding"."""
from ..judge import judge_run
from ..placing import consequences
from ..report import cost_table, print_by_volume
from ..scan import FS_UNREAD_LINE, MAP_UNREAD_LINE, is_bench_line
from ..volumes import BARE_KINDS, STRUCTURE_KINDS
from . import clean, volume_of
from .bad_reads import pick_bad_reads

NAMES = ["structures"]


def pick_structures(rng, st, lay, volume, sector=None, lays=None):
    """One to three failures over the structures of volume (and of the disk's
    partition map and the source's first sectors), now and then with a
    failed read over a folder or a file: a dict of the failed ranges (fails),
    what they are (what, classes), the touched keys, the folders to be said
    (say), the units lost (lost), the partition map's units lost in every copy
    (map_lost) and failed in some copy only (map_hit), whether sector 0
    failed (sector0) and the volumes whose boot sector was lost (fs_lost).
    lays: the layouts of every volume of the disk, by number."""
    cands = st[0][1] + st[volume][1]
    classes = sorted({c for c, _, _ in cands})
    picked_ = []
    for _ in range(rng.choice([1, 1, 1, 2, 2, 3])):
        cls = rng.choice(classes)
        picked_.append(rng.choice([c for c in cands if c[0] == cls]))
    fails = [r for _, _, ranges in picked_ for r in ranges]
    what = ["%s [%s]" % (label, cls) for cls, label, _ in picked_]
    touched, say = set(), []
    if rng.random() < 0.3:
        more, t, f, say = pick_bad_reads(rng, lay, volume, sector)
        fails += f
        touched |= t
        what.append(more)
    picked = consequences(st, lays or {volume: lay}, fails, touched, say)
    picked.update(what="; ".join(what), classes=[cls for cls, _, _ in picked_])
    return picked


def said_rows(kind, picked, got):
    """What the structures judge asks to be said against what was: the map
    lost in every copy must be said, and each volume whose boot sector is
    lost; where the map was lost too, its line tells that volumes may be
    missing (a volume whose boot sector cannot be read is not found where
    partitions usually begin), and the volumes that are found may be
    numbered otherwise. A bare volume whose sector 0 and every other mark of
    its file system are lost gives no sign of a map or of a file system:
    the line that the start could not be read says it."""
    fs_unsaid = [] if picked["map_lost"] or (kind in BARE_KINDS and picked["sector0"] and got["map_said"]) \
        else [n for n in picked["fs_lost"] if n not in got["fs_said"]]
    return dict(classes=picked["classes"], lost=picked["lost"], fails=picked["fails"], map_lost=picked["map_lost"],
                map_hit=picked["map_hit"], map_read=picked["map_read"], fs_lost=picked["fs_lost"],
                map_said=got["map_said"], fs_said=got["fs_said"], counted=got["counted"],
                map_unsaid=bool(picked["map_lost"]) and not got["map_said"], fs_unsaid=fs_unsaid,
                map_false=got["map_said"] and not (picked["map_lost"] or picked["map_hit"] or picked["sector0"]),
                fs_other=[n for n in got["fs_said"] if n not in picked["fs_lost"]])


def lays_of(ctx, kind, v):
    """The layouts of every volume of kind, by volume number."""
    return {k + 1: ctx.layouts[(kind, k)] for k in range(len(v["parts"]) if "parts" in v else 1)}


def one(ctx, i, mode):
    rng, kind, v, volume, lay, out, ss = volume_of(ctx, i, ctx.a.sweep_kinds, every_part=True)
    picked = pick_structures(rng, v["structures"], lay, volume, ss if ctx.medium.loop else None, lays_of(ctx, kind, v))
    what, touched, fails, say = picked["what"], picked["touched"], picked["fails"], picked["say"]
    got = ctx.medium.scan(v["img"], out, fails=fails, timeout=ctx.a.timeout, ss=ss, fail_delay=ctx.a.fail_delay)
    if "parts" in v:
        what = "partition %d: %s" % (volume, what)
    row = judge_run(mode, i, kind, v, lay, what, touched, got, out, say, None, ctx.medium.loop,
                    fail_delay=ctx.a.fail_delay, baseline=ctx.baseline(kind), fails=fails, ss=ss)
    row.update(said_rows(kind, picked, got))
    clean(ctx, out)
    return row


def report(rows, mode="structures", title="reads failing over the structures that place the files; the medium "
                                            "answers every other read"):
    """The mode structures: per volume kind, then each fault by volume; then
    each case that went wrong, one line each; then the classes of structure
    failed, each with the volumes that went wrong."""
    if not rows:
        return

    def untouched(r):
        return [c for c in r["changed"] if not c["touched"] and not c.get("guess")]

    def silent(r):
        return [] if r["rc"] == "timeout" else r["silent"]

    def stopped(r):
        return r["stopped"] or r["rc"] == 3

    def map_unsaid(r):
        return bool(r.get("map_unsaid"))

    def fs_unsaid(r):
        if "fs_lost" not in r:
            return []
        if "fs_unsaid" in r:
            return r["fs_unsaid"]
        return [] if r["map_lost"] else [n for n in r["fs_lost"] if n not in r["fs_said"]]

    def map_uncounted(r):
        # Every failed read of a sector of the map is counted: a map read
        # whole from its other copy misses no volume (its line is not asked
        # for), but its sectors could not be read. A backup is read only
        # where the first copy falls short: failed alone, it is never read.
        return bool((r.get("map_lost") or r.get("map_read", r.get("map_hit"))) and not r.get("counted"))

    def fs_uncounted(r):
        # A volume whose boot sector failed in every copy is searched sector
        # by sector: the sectors that search could not read are counted.
        return bool(r.get("fs_lost") and not r.get("counted"))

    def wrong(r):
        return bool(untouched(r) or silent(r) or stopped(r) or r["unsaid"] or r["rc"] != 0 or r["asan"] or
                    map_unsaid(r) or fs_unsaid(r) or r.get("map_false") or map_uncounted(r) or fs_uncounted(r))

    print("== %s: %d volumes (%s)" % (mode, len(rows), title))
    print("  %-6s %5s %6s %8s %9s %7s %7s %7s %7s %8s %7s  exit codes" % (
        "fs", "vols", "same", "changed", "untouched", "silent", "unsaid", "map", "fs", "stopped", "wrong"))
    print("  %-6s %5s %6s %8s %9s %7s %7s %7s %7s" % ("", "", "", "", "", "", "", "unsaid", "unsaid"))
    for k in STRUCTURE_KINDS:
        kr = [r for r in rows if r["kind"] == k]
        if not kr:
            continue
        codes = {}
        for r in kr:
            codes[str(r["rc"])] = codes.get(str(r["rc"]), 0) + 1
        print("  %-6s %5d %6d %8d %9d %7d %7d %7d %7d %8d %7d  %s" % (
            k, len(kr), sum(r["same"] for r in kr), sum(len(r["changed"]) for r in kr),
            sum(len(untouched(r)) for r in kr), sum(len(silent(r)) for r in kr),
            sum(len(r["unsaid"]) for r in kr), sum(1 for r in kr if map_unsaid(r)),
            sum(len(fs_unsaid(r)) for r in kr), sum(1 for r in kr if stopped(r)), sum(1 for r in kr if wrong(r)),
            ", ".join("%s: %d" % kv for kv in sorted(codes.items()))))
    cases = [r for r in rows if stopped(r)]
    print("said \"the source stopped responding\" (or exit 3) on a medium that answers: %d" % len(cases))
    for r in cases:
        print("  " + mode + " %d %s: %s: rc %s" % (r["volume"], r["kind"], r["damage"], r["rc"]))
    cases = [r for r in rows if (r["rc"] != 0 and not stopped(r)) or r["asan"]]
    print("other exit codes than 0, time-outs or sanitizer reports: %d" % len(cases))
    for r in cases:
        last = [l for l in r["stderr"].splitlines() if is_bench_line(l)][-1:]
        print("  " + mode + " %d %s: %s: rc %s%s%s" % (r["volume"], r["kind"], r["damage"], r["rc"],
                                                     ", sanitizer" if r["asan"] else "",
                                                     "; " + last[0] if last else ""))
    cases = [(r, c) for r in rows for c in untouched(r)]
    print("untouched files changed: %d (in %d volumes)" % (len(cases), len({r["volume"] for r, _ in cases})))
    print_by_volume(cases)
    cases = [(r, c) for r in rows for c in silent(r)]
    print("changed files without a damage line (there at all): %d" % len(cases))
    print_by_volume(cases)
    cases = [r for r in rows if r["unsaid"]]
    print("unreadable folders not said (of the reads failed over a folder as well): %d" % len(cases))
    for r in cases:
        print("  " + mode + " %d %s: %s: %s" % (r["volume"], r["kind"], r["damage"],
                                              ", ".join("volume %d: %s" % tuple(s) for s in r["unsaid"])))
    cases = [r for r in rows if map_unsaid(r)]
    print("partition maps lost in every copy, not said (\"%s\"): %d" % (MAP_UNREAD_LINE.pattern, len(cases)))
    for r in cases:
        print("  " + mode + " %d %s: %s: lost %s" % (r["volume"], r["kind"], r["damage"], ", ".join(r["map_lost"])))
    cases = [r for r in rows if fs_unsaid(r)]
    print("volumes whose boot sector was lost in every copy, their file system not said (\"%s\"): %d" % (
        FS_UNREAD_LINE.pattern, sum(len(fs_unsaid(r)) for r in cases)))
    for r in cases:
        print("  " + mode + " %d %s: %s: volume %s%s" % (r["volume"], r["kind"], r["damage"],
                                                       ", ".join(map(str, fs_unsaid(r))),
                                                       "; said of volume %s" % r["fs_said"] if r["fs_said"] else ""))
    cases = [r for r in rows if r.get("map_false")]
    print("partition map said not read whole where no sector of it (nor sector 0) failed: %d" % len(cases))
    for r in cases:
        print("  " + mode + " %d %s: %s" % (r["volume"], r["kind"], r["damage"]))
    cases = [r for r in rows if r.get("map_hit")]
    print("partition map structures failed in one copy only (or the protective MBR), read from the other: %d "
          "(said not read whole: %d)" % (len(cases), sum(1 for r in cases if r["map_said"])))
    cases = [r for r in rows if map_uncounted(r)]
    print("partition map sectors failed in every copy or in the first one (which is always read), without "
          "\"N sectors could not be read\": %d" % len(cases))
    for r in cases:
        print("  " + mode + " %d %s: %s" % (r["volume"], r["kind"], r["damage"]))
    cases = [r for r in rows if fs_uncounted(r)]
    print("volumes whose boot sector was lost in every copy, without \"N sectors could not be read\": %d"
          % len(cases))
    for r in cases:
        print("  " + mode + " %d %s: %s" % (r["volume"], r["kind"], r["damage"]))
    cases = [r for r in rows if r.get("fs_other")]
    print("file systems said not read where the volume's boot sector read (may be right: its FATs or MFT lost): %d"
          % len(cases))
    for r in cases:
        print("  " + mode + " %d %s: %s: volume %s" % (r["volume"], r["kind"], r["damage"],
                                                     ", ".join(map(str, r["fs_other"]))))
    cases = [r for r in rows if wrong(r)]
    print("cases that went wrong: %d (untouched files lost, changed files without a damage line, partition map "
          "not said, file systems not said, unread sectors not counted)" % len(cases))
    for r in cases:
        notes = []
        if stopped(r) or r["rc"] != 0:
            notes.append("rc %s%s" % (r["rc"], ", said stopped" if r["stopped"] else ""))
        if r["unsaid"]:
            notes.append("%d folders not said" % len(r["unsaid"]))
        if r.get("map_false"):
            notes.append("map said falsely")
        if map_uncounted(r):
            notes.append("map sectors not counted")
        if fs_uncounted(r):
            notes.append("unread sectors of the searched volume not counted")
        print("  " + mode + " %d %s: %s: %d, %d, %s, %s%s" % (
            r["volume"], r["kind"], r["damage"], len(untouched(r)), len(silent(r)),
            "not said" if map_unsaid(r) else "said" if r.get("map_lost") else "-",
            "volume %s not said" % ", ".join(map(str, fs_unsaid(r))) if fs_unsaid(r) else
            "said" if r.get("fs_lost") else "-", "; " + "; ".join(notes) if notes else ""))
    print("by class of structure failed (a volume counts under each class it failed): volumes, lost in every "
          "copy, wrong (untouched lost, silent, unsaid, map or file system not said, stopped, exit not 0)")
    classes = sorted({c for r in rows for c in r["classes"]})
    for c in classes:
        cr = [r for r in rows if c in r["classes"]]
        bad = [r for r in cr if wrong(r)]
        print("  %-52s %4d %4d %4d%s" % (c, len(cr), sum(1 for r in cr if r["lost"]), len(bad),
                                          "  e.g. %s" % ", ".join("%s %d" % (r["kind"], r["volume"])
                                                                  for r in bad[:6]) if bad else ""))
    if mode == "structures":
        cost_table(rows, lambda r: r["classes"][0] if len(set(r["classes"])) == 1 else "(several classes)",
                   "structures: the cost of the failed reads by class of structure failed")
