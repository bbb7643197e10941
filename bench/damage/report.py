"""The figures of a run: the shared listing of cases, the report of the
modes of the failing medium (folder-bytes, bad-reads, dying, slow-dying),
and the cost tables of failed reads: seconds per bad sector, and seconds
from a death to its line, each against its bound."""
from .common import median
from .judge import DYING_MODES, cost, expected_rc, others_line, seconds_over
from .medium import DEAD_DELAY_MS
from .scan import LATE, is_bench_line, late_bound

MEDIUM_MODES = ["folder-bytes", "bad-reads", "dying", "slow-dying"]  # the modes report_new tells of


def print_by_volume(cases):
    """One line a volume: its damage, how many of its files and how they
    changed, and the first few names."""
    by = {}
    for r, c in cases:
        by.setdefault((r["mode"], r["volume"]), (r, []))[1].append(c)
    for (mode, volume), (r, cs) in sorted(by.items()):
        hows = {}
        for c in cs:
            how = c["how"] + (", damage line" if c["line"] else "") + (", touched" if c["touched"] else "")
            hows[how] = hows.get(how, 0) + 1
        names = ", ".join(c["file"].split("/", 1)[-1] for c in cs[:3]) + (", ..." if len(cs) > 3 else "")
        print("  %s %d %s: %s: %d files (%s): %s" % (mode, volume, r["kind"], r["damage"], len(cs),
                                                   "; ".join("%s %d" % kv for kv in sorted(hows.items())), names))


def report_new(rows):
    """The figures of the new modes, per mode and file system, then each case."""
    if not rows:
        return
    kinds = sorted({r["kind"] for r in rows})

    def untouched(r):
        return [c for c in r["changed"] if not c["touched"] and not c.get("guess")]

    def silent(r):
        # A run ended at its time-out was killed, maybe inside a file's save
        # and before the save's damage lines: its files are not judged.
        return [] if r["rc"] == "timeout" else r["silent"]

    def slow(r):
        return r["mode"] in DYING_MODES and (r["rc"] == "timeout" or
                                             (r["after_death"] or 0) > late_bound(r.get("fail_delay")))

    def not_said_dead(r):
        # A medium dead before scan_bench found its size is said by "cannot be read".
        return expected_rc(r) == 3 and not (r["rc"] == 3 and r["stopped"]) and not r.get("unreadable_source")

    for mode in [m for m in MEDIUM_MODES if any(r["mode"] == m for r in rows)]:
        rs = [r for r in rows if r["mode"] == mode]
        print("== %s: %d volumes" % (mode, len(rs)))
        head = "  %-6s %5s %6s %8s %9s %7s" % ("fs", "vols", "same", "changed", "untouched", "silent")
        head += " %7s" % "unsaid" if mode == "bad-reads" else ""
        head += " %5s %8s %9s %7s" % (">30s", "timeout", "not said", "unseen") if mode in DYING_MODES else ""
        print(head + "  exit codes")
        for k in kinds:
            kr = [r for r in rs if r["kind"] == k]
            if not kr:
                continue
            codes = {}
            for r in kr:
                codes[str(r["rc"])] = codes.get(str(r["rc"]), 0) + 1
            line = "  %-6s %5d %6d %8d %9d %7d" % (k, len(kr), sum(r["same"] for r in kr),
                                                  sum(len(r["changed"]) for r in kr),
                                                  sum(len(untouched(r)) for r in kr),
                                                  sum(len(silent(r)) for r in kr))
            if mode == "bad-reads":
                line += " %7d" % sum(len(r["unsaid"]) for r in kr)
            if mode in DYING_MODES:
                line += " %5d %8d %9d %7d" % (sum(1 for r in kr if slow(r) and r["rc"] != "timeout"),
                                             sum(1 for r in kr if r["rc"] == "timeout"),
                                             sum(1 for r in kr if not_said_dead(r)),
                                             sum(1 for r in kr if expected_rc(r) == 0))
            print(line + "  " + ", ".join("%s: %d" % kv for kv in sorted(codes.items())))
    # A dying medium's exit codes and time-outs are judged below.
    crashes = [r for r in rows if r["asan"] or (r["rc"] not in (0, 1, 3, "timeout") if r["mode"] in DYING_MODES
                                                else r["rc"] != 0)]
    print("exit codes other than expected, time-outs (but of dying media) or sanitizer reports: %d" % len(crashes))
    for r in crashes:
        print("  %s %d %s: %s: rc %s%s" % (r["mode"], r["volume"], r["kind"], r["damage"], r["rc"],
                                           ", sanitizer" if r["asan"] else ""))
    cases = [(r, c) for r in rows for c in untouched(r)]
    print("untouched files changed: %d (in %d volumes)" % (len(cases), len({r["volume"] for r, _ in cases})))
    print_by_volume(cases)
    cases = [(r, c) for r in rows for c in r["changed"] if not c["touched"] and c.get("guess")]
    print("untouched files changed whose reference save was marked damaged already: %d" % len(cases))
    print_by_volume(cases)
    cases = [(r, c) for r in rows for c in silent(r)]
    print("changed files without a damage line (there at all): %d" % len(cases))
    print_by_volume(cases)
    cases = [(r, c) for r in rows for c in r["silent"] if r["rc"] == "timeout"]
    print("files of runs ended at their time-out, not judged (a kill may cut a file before the damage lines): %d"
          % len(cases))
    cases = [r for r in rows if r["unsaid"]]
    print("unreadable folders not said: %d (in %d volumes)" % (sum(len(r["unsaid"]) for r in cases), len(cases)))
    for r in cases:
        print("  %s %d %s: %s: volume %d: %s%s" % (r["mode"], r["volume"], r["kind"], r["damage"], r["unsaid"][0][0],
                                                   ", ".join(p for _, p in r["unsaid"]),
                                                   "; said: %s" % r["folders"] if r["folders"] else ""))
    cases = [r for r in rows if slow(r)]
    print("dying media not ended within %d s of their death: %d" % (max([late_bound(r.get("fail_delay"))
                                                                         for r in cases] or [LATE]), len(cases)))
    for r in cases:
        print("  %s %d %s: %s: %s" % (r["mode"], r["volume"], r["kind"], r["damage"],
                                      "time-out (%s s after the death)" % r["after_death"] if r["rc"] == "timeout"
                                      else "ended %s s after the death" % r["after_death"]))
    cases = [r for r in rows if r["mode"] in DYING_MODES and not slow(r) and not_said_dead(r)]
    print("dying media read after their death, ended in time but not said (exit 3 and the line): %d" % len(cases))
    for r in cases:
        last = [l for l in r["stderr"].splitlines() if is_bench_line(l)][-1:]
        print("  %s %d %s: %s: rc %s, %s s after the death%s" % (r["mode"], r["volume"], r["kind"], r["damage"],
                                                                 r["rc"], r["after_death"],
                                                                 "; " + last[0] if last else ""))
    died = [r for r in rows if r["mode"] in DYING_MODES]
    if died:
        seconds = sorted(r["after_death"] for r in died if r["after_death"] is not None and r["rc"] != "timeout")
        print("dying media: %d died before the run ended (%d of them read after), %d outlived it; seconds from "
              "death to exit, time-outs apart: median %s, max %s" % (
                  sum(1 for r in died if r["after_death"] is not None),
                  sum(1 for r in died if expected_rc(r) == 3), sum(1 for r in died if r["after_death"] is None),
                  seconds[len(seconds) // 2] if seconds else "-", seconds[-1] if seconds else "-"))
    cases = [r for r in rows if r["folders"] and not r["expected"] and r["mode"] not in DYING_MODES]
    print("folders said where no folder read failed (folder-bytes: may be right; bad-reads of data: not): %d"
          % len(cases))
    for r in cases:
        print("  %s %d %s: %s: %s" % (r["mode"], r["volume"], r["kind"], r["damage"], r["folders"]))
    cases = [(r, p) for r in rows for v, p in r["folders"] if p != "/" and not any(
        l.split(": ")[0].endswith(p) for l in r["damaged"])]
    print("folders said by the walk without a damage line of the save: %d" % len(cases))
    for r, p in cases:
        print("  %s %d %s: %s: %s" % (r["mode"], r["volume"], r["kind"], r["damage"], p))
    over = [r for r in rows if r["written"] > r["size"]]
    print("volumes whose save wrote more than the volume holds: %d" % len(over))
    for r in over:
        print("  %s %d %s: %s: %d bytes from %d" % (r["mode"], r["volume"], r["kind"], r["damage"], r["written"],
                                                    r["size"]))

    cost_table([r for r in rows if r["mode"] == "bad-reads"], lambda r: r["kind"], "bad-reads: the cost of bad sectors")
    line_table([r for r in rows if r["mode"] in DYING_MODES], lambda r: "%s %s" % (r["mode"], r["kind"]),
               "dying media")


def figure(x, digits=1):
    return "-" if x is None else "%.*f" % (digits, x)


def delay_of(rows):
    delays = sorted({r.get("fail_delay") for r in rows if r.get("fail_delay")})
    return ", ".join("%d ms" % d for d in delays) or "-"


def cost_table(rows, by, title):
    """The cost of the bad sectors of rows, one line a group (by(r)): the
    runs, the most bad sectors of one, and the cost a bad sector (median,
    max) in failed reads' time, the failed reads the medium counted, beside
    the seconds the runs took beyond the undamaged run as the clock saw them
    (max), in the same unit. Nothing without --fail-delay."""
    rows = [r for r in rows if cost(r) is not None and r.get("bad_sectors")]
    if not rows:
        return
    print("%s: %s" % (title, others_line(rows)))
    print("%s (each failed read %s; in failed reads' time: the failed reads the medium counted; by the clock: "
          "the seconds beyond the undamaged run over a failed read's)" % (title, delay_of(rows)))
    print("  %-44s %5s %8s %9s %9s %9s" % ("", "runs", "bad", "cost a", "cost a", "clock a"))
    print("  %-44s %5s %8s %9s %9s %9s" % ("", "", "sectors", "sector:", "sector:", "sector:"))
    print("  %-44s %5s %8s %9s %9s %9s" % ("", "", "max", "median", "max", "max"))
    groups = {}
    for r in rows:
        groups.setdefault(by(r), []).append(r)
    for g, rs in sorted(groups.items()):
        per = [cost(r) / r["bad_sectors"] for r in rs]
        clock = [seconds_over(r) / r["bad_sectors"] for r in rs if seconds_over(r) is not None]
        print("  %-44s %5d %8d %9s %9s %9s" % (g, len(rs), max(r["bad_sectors"] for r in rs), figure(median(per)),
                                               figure(max(per)), figure(max(clock) if clock else None)))


def said_late(r):
    """Whether a medium read after its death was said late or not at all
    (a source dead before its size was found may be said to be unreadable)."""
    if not (r.get("medium") or {}).get("failed_dead") or r.get("unreadable_source"):
        return False
    line = r.get("line_after_death")
    return line is None or line > late_bound(r.get("fail_delay"))


def line_table(rows, by, title):
    """The seconds from each death to its line ("the source stopped
    responding"), one line a group (by(r)): the runs whose medium was read
    after its death, those said, their median and largest seconds, and
    those said late or not at all, against the bound (late_bound: 30 s at a
    second a failed read, 90 s at 3 s)."""
    rows = [r for r in rows if "line_after_death" in r and (r.get("medium") or {}).get("failed_dead")]
    if not rows:
        return
    delays = sorted({r.get("fail_delay") or DEAD_DELAY_MS for r in rows})
    print("%s: the seconds from the death to its line (each failed read of the dead medium %s)" % (
        title, ", ".join("%d ms" % d for d in delays)))
    print("  %-24s %5s %6s %8s %8s %7s %9s" % ("", "read", "said", "median", "max", "bound", "late or"))
    print("  %-24s %5s %6s %8s %8s %7s %9s" % ("", "dead", "", "", "", "", "not said"))
    groups = {}
    for r in rows:
        groups.setdefault(by(r), []).append(r)
    for g, rs in sorted(groups.items()):
        secs = [r["line_after_death"] for r in rs if r.get("line_after_death") is not None]
        bound = max(late_bound(r.get("fail_delay")) for r in rs)
        bad = sum(1 for r in rs if said_late(r))
        print("  %-24s %5d %6d %8s %8s %7s %9d" % (g, len(rs), len(secs), figure(median(secs)),
                                                  figure(max(secs) if secs else None), "%d s" % bound, bad))
