"""The sweep of deaths (--die-at-index A-B[:STEP]): each volume of the mode
structures (or of --kinds) served so that the medium dies at its A-th read,
then at its A+1-th, ... up to its B-th, on each road of --roads: the walk
(the reads counted from scan_bench's first: its own size probe, the
partition walk, the volume's probe and so on), the save (counted from the
first read after the walk's output folder appeared), the raw scan
(counted from the first read), the previews of the walk's finds (counted
from the first read after the previews' folder appeared) or the imaging of
the whole source (imaging_bench, counted from its first read). Each run
must end with exit 3 and "the
source stopped responding" within 30 s of the death (at a second a failed
read or less; 90 s at 3 s); the seconds from the death to that line are its
cost. On the roads preview and imaging a run that ends with exit 0 having
had every read it asked for answered (every preview without "could not be
read", an image without unread sectors) outlived its medium though the
medium counts failed reads after the death: those were the page cache's
read-ahead beyond what the program asked for, which it never waited on."""
import shutil

from ..scan import is_bench_line

from ..common import SECTOR, median, ranges_text
from ..judge import line_after_death
from ..medium import DEAD_DELAY_MS
from ..scan import kill_after, late_bound
from ..volumes import STRUCTURE_KINDS

NAMES = ["dying-index"]


def runs(a):
    """The sweep's runs in order: (read index, kind, road)."""
    return [(k, kind, road) for road in a.roads for kind in a.sweep_kinds
            for k in range(a.sweep[0], a.sweep[1] + 1, a.sweep[2])]


def one(ctx, i, mode):
    index, kind, road = ctx.sweep[i]
    v = ctx.new[kind]
    death = dict(when=road if road in ("save", "preview") else "walk", how="reads", reads=index)
    out = "%s/out%04d" % (ctx.work, i)
    got = ctx.medium.scan(v["img"], out, death=death, timeout=ctx.a.sweep_timeout,
                          ss=v.get("ss", SECTOR), fail_delay=ctx.a.fail_delay, road="walk" if road == "save" else road)
    died = got.get("died")
    lines = [l for l in got["stderr"].splitlines() if is_bench_line(l)]
    # Every read the program asked for answered: the failed reads after the
    # death were the read-ahead's alone.
    answered = got["rc"] == 0 and (
        road == "preview" and all("could not be read" not in said for said in got["previews"].values())
        or road == "imaging" and got["unread"] is None)
    row = dict(volume=i, mode="dying-index", kind=kind, index=index, damage="the medium dies at read %d" % index,
               rc=got["rc"], asan="AddressSanitizer" in got["stderr"] or "runtime error" in got["stderr"],
               stopped=got["stopped"], medium=got.get("medium"), seconds=round(got["seconds"], 3),
               saved=len(got["files"]), last=lines[-1] if lines else "",
               unreadable_source=any(l.endswith(" cannot be read") for l in lines),
               after_death=round(got["end"] - died, 3) if died is not None and died <= got["end"] else None,
               loop=ctx.medium.loop, fail_delay=ctx.a.fail_delay, road=road, line_after_death=line_after_death(got),
               answered=answered)
    shutil.rmtree(out, ignore_errors=True)
    return row


def report(rows):
    """The sweep of dying media: each must end with exit 3 and the line, within
    30 s of its death (90 s at 3 s a failed read)."""
    if not rows:
        return

    def outcome(r):
        bound = late_bound(r.get("fail_delay"))
        if r["asan"]:
            return "sanitizer report"
        if r["rc"] == "timeout":
            return "time-out (still running %d s after the death, or at the sweep's limit)" % kill_after(
                r.get("fail_delay"))
        if r["after_death"] is None or r.get("answered"):
            return "outlived" if r["rc"] == 0 else "ended before the death (rc %s)" % r["rc"]
        late = r["after_death"] > bound
        if r["rc"] == 3 and r["stopped"]:
            return "exit 3 but %s s after the death" % r["after_death"] if late else "ok"
        if r["rc"] == 1 and r["unreadable_source"]:
            return "exit 1, \"cannot be read\"" + (" (late)" if late else "")
        return "exit %s%s%s" % (r["rc"], " with" if r["stopped"] else " without",
                                " the stopped line" + (" (late)" if late else ""))

    delay = rows[0].get("fail_delay")
    roads = [road for road in ("walk", "save", "raw", "preview", "imaging")
             if any(r.get("road", "walk") == road for r in rows)]
    print("== dying-index: %d runs (each volume dies at each read index of the %s; it must end with exit 3 and "
          "\"the source stopped responding\" within %d s of the death; each failed read takes %d ms%s)" % (
              len(rows), ", ".join(roads), late_bound(delay), delay or DEAD_DELAY_MS,
              "; read as loop devices" if rows[0].get("loop") else ""))
    print("  %-6s %-7s %5s %5s %8s %6s  %-38s  %s" % ("fs", "road", "runs", "ok", "outlived", "wrong",
                                                      "seconds from death to exit: median, max",
                                                      "to its line: median, max, late or none"))
    for road in roads:
        for k in STRUCTURE_KINDS:
            kr = [r for r in rows if r["kind"] == k and r.get("road", "walk") == road]
            if not kr:
                continue
            secs = sorted(r["after_death"] for r in kr if r["after_death"] is not None and r["rc"] != "timeout")
            said = [r for r in kr if r["after_death"] is not None and (r.get("medium") or {}).get("failed_dead")
                    and not r.get("answered")]
            lines = [r["line_after_death"] for r in said if r.get("line_after_death") is not None]
            late = sum(1 for r in said if r.get("line_after_death") is None and not r["unreadable_source"]
                       or (r.get("line_after_death") or 0) > late_bound(r.get("fail_delay")))
            print("  %-6s %-7s %5d %5d %8d %6d  %-38s  %s" % (
                k, road, len(kr), sum(1 for r in kr if outcome(r) == "ok"),
                sum(1 for r in kr if outcome(r) == "outlived"),
                sum(1 for r in kr if outcome(r) not in ("ok", "outlived")),
                "%s, %s" % (secs[len(secs) // 2] if secs else "-", secs[-1] if secs else "-"),
                "%s, %s, %d" % (median(lines) if lines else "-", max(lines) if lines else "-", late)
                if "line_after_death" in kr[0] else "-"))
    groups = {}
    for r in rows:
        o = outcome(r)
        if o not in ("ok", "outlived"):
            groups.setdefault((o, r["kind"], r.get("road", "walk")), []).append(r)
    print("runs that did not end as they should (a medium that outlived its run, its save done with exit 0, "
          "apart): %d" % sum(len(g) for g in groups.values()))
    for (o, kind, road), rs in sorted(groups.items()):
        lasts = sorted({r["last"] for r in rs if r["last"]})
        secs = [r["after_death"] for r in rs if r["after_death"] is not None]
        print("  %s%s: %s: read indices %s%s%s" % (kind, "" if road == "walk" else " (%s)" % road, o,
                                                 ranges_text(r["index"] for r in rs),
                                                 "; seconds after the death up to %s" % max(secs) if secs else "",
                                                 "; last line: %s" % lasts[0] if lasts else ""))
