"""The one judge: a damaged run's saved files against the reference save
of the undamaged volume (the same, changed, touched or not, said or not),
the row every run of a failing medium writes, and the costs of failed reads
against their bounds."""
import os

from .common import MIB, ranges_text, sector_count
from .ondisk import key_of

DYING_MODES = ["dying", "slow-dying"]   # the modes whose medium dies

# The bounds of what failed reads may cost, in failed reads' time (each
# failed read takes --fail-delay, and the medium answers one read at a time:
# the failed reads it counted, each the delay long, are the time the run
# waited on them): a lone bad sector, wherever it lies; a bad area of a
# structure the volume keeps another copy of, whatever its size; a bad area
# in file data, a bad sector.
LONE_BOUND = 3
COPY_BOUND = 10
DATA_BOUND = 1.5


def file_key(rel):
    return key_of("", os.path.basename(rel))


def has_damage_line(rel, damaged):
    name = os.path.basename(rel)
    return any(line.split(": ")[0].endswith("/" + name) for line in damaged)


def compare(ref, got, touched, hfs, outdir, refdir):
    res = dict(same=0, changed=[], silent=[])
    if hfs:
        have = {}
        for rel, (size, h) in got["files"].items():
            have[h] = have.get(h, 0) + 1
        for rel, (size, h) in ref["files"].items():
            if have.get(h, 0) > 0:
                have[h] -= 1
                res["same"] += 1
            else:
                res["changed"].append(dict(file=rel, how="not at all", touched=False, line=False))
        return res
    hashes = {h for _, h in got["files"].values()}
    for rel, (size, h) in ref["files"].items():
        key = file_key(rel)
        is_touched = key in touched
        if "/Raw Files/" in rel:
            # A signature find in space no entry claims is named by its type
            # and size, not by anything of its own: it is the same when its
            # bytes come back under any name; no structure the damage tells
            # of owns it, so its loss is counted as touched.
            if h in hashes:
                res["same"] += 1
            else:
                res["changed"].append(dict(file=rel, how="not at all (a signature find)", touched=True,
                                           line=False))
            continue
        if rel in got["files"] and got["files"][rel][1] == h:
            res["same"] += 1
            continue
        if rel in got["files"]:
            gsize = got["files"][rel][0]
            with open(os.path.join(refdir, rel), "rb") as f:
                a = f.read()
            with open(os.path.join(outdir, rel), "rb") as f:
                g = f.read()
            how = "cut" if gsize < size and a.startswith(g) else \
                "lengthened" if gsize > size and g.startswith(a) else "wrong"
            line = has_damage_line(rel, got["damaged"])
        else:
            moved = [r for r, (s2, h2) in got["files"].items() if h2 == h and file_key(r) == key]
            if moved:
                res["same"] += 1
                continue
            how, line = "not at all", False
            if any(h2 == h and "/Raw Files/" in r for r, (s2, h2) in got["files"].items()):
                how = "not at all by name (its bytes only among the signature finds)"
            elif any(h2 == h for s2, h2 in got["files"].values()):
                # A volume that fell to the raw scan: its finds are named by type and place.
                how = "not at all by name (its bytes only among the raw scan's finds)"
        # A file whose reference save already carried a damage line was a
        # guess before any damage (a deleted file whose clusters a later one
        # took): another guess is no loss of an intact file.
        case = dict(file=rel, how=how, touched=is_touched, line=line,
                    guess=has_damage_line(rel, ref["damaged"]))
        res["changed"].append(case)
        if not how.startswith("not at all") and not line:
            res["silent"].append(case)
    return res


def compare_hfs(ref, got, lay, touched):
    """HFS in the new modes: each reference file's bytes must come back as
    often as it has copies no damage touched; a saved file unlike every
    reference file needs a damage line."""
    need, hit, have, name = {}, {}, {}, {}
    for rel, (_, h) in sorted(ref["files"].items()):
        need[h] = need.get(h, 0) + 1
        name.setdefault(h, rel)
    for it in lay["items"]:
        if it["key"] in touched:
            hit[it["hash"]] = hit.get(it["hash"], 0) + 1
    for _, h in got["files"].values():
        have[h] = have.get(h, 0) + 1
    res = dict(same=0, changed=[], silent=[])
    for h, n in need.items():
        res["same"] += min(n, have.get(h, 0))
        missing = n - min(n, have.get(h, 0))
        lost_touched = min(missing, hit.get(h, 0))
        res["changed"] += [dict(file=name[h], how="not at all", touched=k < lost_touched, line=False)
                           for k in range(missing)]
    for rel, (_, h) in sorted(got["files"].items()):
        if h not in need and not has_damage_line(rel, got["damaged"]):
            res["silent"].append(dict(file=rel, how="unlike every reference file", touched=True, line=False))
    return res


def compare_previews(ref, got, touched):
    """The road preview: each find previewed in the reference run of the
    undamaged volume against its preview in got (by volume and path): the
    same picture, or changed (not previewed at all, could not be read, part
    of it could not be read, another picture or none), touched or not. A
    change the pane says ("could not be read", "part of it could not be
    read") is said; another picture or none where there was one is silent."""
    res = dict(same=0, changed=[], silent=[])
    shown = got.get("previews") or {}
    for (volume, path), want in sorted(ref.get("previews", {}).items()):
        have = shown.get((volume, path))
        if have == want:
            res["same"] += 1
            continue
        line = have is not None and "could not be read" in have
        case = dict(file="volume-%d/%s" % (volume, path), how="not previewed" if have is None else have,
                    touched=file_key(path) in touched, line=line, guess="x" not in want)
        res["changed"].append(case)
        if have is not None and not line:
            res["silent"].append(case)
    return res


def compare_image(img, got, fails, ss):
    """The road imaging: the image imaging_bench kept (got["image"]: the
    copied sectors, then its trailer) against the source image img, 512-byte
    sector by sector: every sector outside the bad ranges fails (of ss-byte
    sectors: a bad sector's neighbours in the same sector of the disk fail
    with it) must hold the source's bytes, each inside them its bytes or
    zeros; and the sectors counted as unread ("N sectors could not be read")
    must be those the ranges fail. Changed: a stretch of wrong sectors
    outside the bad ranges (touched False: untouched bytes lost), inside them
    (neither the bytes nor zeros: silent), the image cut short or not made."""
    res = dict(same=0, changed=[], silent=[])
    path = got.get("image")
    size = os.path.getsize(img) // ss * ss
    bad = set()
    for a, n in fails:
        for k in range(a // ss * ss, a + n, ss):
            bad.update(range(k // 512, (k + ss) // 512))
    if not path:
        res["changed"].append(dict(file="the image", how="not made", touched=False, line=False))
        return res
    wrong_out, wrong_in, zero = [], [], bytes(512)
    with open(img, "rb") as f, open(path, "rb") as g:
        at = 0
        while at < size:
            want, have = f.read(min(MIB, size - at)), g.read(min(MIB, size - at))
            if len(have) < len(want):
                res["changed"].append(dict(file="the image", how="cut at byte %d of %d" % (at + len(have), size),
                                           touched=False, line=False))
                break
            if want != have:
                for k in range(0, len(want), 512):
                    w, h = want[k:k + 512], have[k:k + 512]
                    if w != h:
                        sector = (at + k) // 512
                        if sector not in bad:
                            wrong_out.append(sector)
                        elif h != zero:
                            wrong_in.append(sector)
            at += len(want)
    if wrong_out:
        res["changed"].append(dict(file="sectors %s" % ranges_text(wrong_out), how="wrong outside the bad area",
                                   touched=False, line=False))
    if wrong_in:
        case = dict(file="sectors %s" % ranges_text(wrong_in), how="neither the source's bytes nor zeros",
                    touched=True, line=False)
        res["changed"].append(case)
        res["silent"].append(case)
    if not res["changed"]:
        res["same"] = 1
    res["unread_expected"] = len(bad)
    return res


def said(lines, volume, path):
    """Whether a "folder not read whole" line names path or one of its ancestors."""
    for v, p in lines:
        if v != volume:
            continue
        if p == "/" or p == path or path.startswith(p.rstrip("/") + "/"):
            return True
    return False


def expected_rc(r):
    """A failing medium that the program read after its death should end the
    run with 3; anything else ends with 0."""
    if r["mode"] in DYING_MODES and (r.get("medium") or {}).get("failed_dead"):
        return 1 if r.get("unreadable_source") else 3
    return 0


def judge_run(mode, i, kind, v, lay, what, touched, got, out, say, death, loop, fail_delay=None,
              baseline=None, fails=(), ss=512, road="walk"):
    """The row of one run through a failing medium (its save in out, lay the
    layout of its volume): the saved files against
    the reference (by content on HFS and on the raw road), the folders to be
    said and said, the medium's counts, the death and the seconds from it to
    the run's end (after_death) and to its line (line_after_death); and
    what the failed reads cost: the seconds of an undamaged run through the
    same medium (baseline), each failed read's milliseconds (fail_delay),
    the reads of bad sectors that failed while it ran (failed_reads, as the
    medium counted them) and the bad sectors
    (of ss bytes) of fails."""
    if road == "preview":
        res = compare_previews(v["preview_ref"], got, touched)
    elif road == "imaging":
        res = compare_image(v["img"], got, fails, ss)
    elif kind == "hfs" or road == "raw":
        ref = v["raw_ref"] if road == "raw" else v["ref"]
        res = compare_hfs(ref, got, lay, touched)
    else:
        res = compare(v["ref"], got, touched, False, out, v["refdir"])
    died = got.get("died")
    row = dict(volume=i, mode=mode, kind=kind, damage=what, touched=sorted("/".join(map(str, k)) for k in touched),
               rc=got["rc"], asan="AddressSanitizer" in got["stderr"] or "runtime error" in got["stderr"],
               same=res["same"], changed=res["changed"], silent=res["silent"],
               written=sum(s for s, _ in got["files"].values()), size=os.path.getsize(v["img"]),
               damaged=got["damaged"], folders=got["folders"], stopped=got["stopped"],
               expected=say, unsaid=[s for s in say if not said(got["folders"], *s)],
               medium=got.get("medium"), death=death, seconds=round(got["seconds"], 3),
               unreadable_source=got["rc"] == 1 and not got["files"] and any(
                   l.startswith("scan_bench: ") and l.endswith(" cannot be read") for l in
                   got["stderr"].splitlines()),
               unread=got.get("unread"), unread_expected=res.get("unread_expected"),
               after_death=round(got["end"] - died, 3) if died is not None and died <= got["end"] else None,
               stderr=got["stderr"][-600:] if mode != "folder-bytes" else "")
    row["loop"] = loop
    row.update(others=got.get("others") or [], others_failed=others_failed(got))
    row.update(road=road, fail_delay=fail_delay, baseline=baseline,
               failed_reads=failed_reads(got), bad_sectors=sector_count(fails, ss),
               line_after_death=line_after_death(got))
    return row


def failed_reads(got):
    """The reads of bad sectors that failed for scan_bench (its own, where
    the logs tell them apart: own_reads), or None where the medium's counts
    are unknown."""
    if got.get("own_failed") is not None:
        return got["own_failed"]
    at_end, medium = got.get("medium_at_end"), got.get("medium")
    if at_end:
        return at_end.get("failed_ranges", 0) - (got.get("medium_at_start") or {}).get("failed_ranges", 0)
    # No read had failed as it ended: none, where the counts on unmount tell it.
    return 0 if medium else None


def others_failed(got):
    """The medium's failed reads while scan_bench ran that were not its own
    (other programs reading the same disk), or None where not known."""
    at_end, own = got.get("medium_at_end"), got.get("own_failed")
    if not at_end or own is None:
        return None
    counted = at_end.get("failed_ranges", 0) + at_end.get("failed_dead", 0)
    before = got.get("medium_at_start") or {}
    return max(0, counted - before.get("failed_ranges", 0) - before.get("failed_dead", 0) - own)


def others_line(rows):
    """What other programs read of the disks while the runs read them: the
    runs in which one had the device open, and the failed reads of the
    medium meanwhile that were not the run's own (not counted)."""
    rs = [r for r in rows if r.get("others")]
    told = [r["others_failed"] for r in rows if r.get("others_failed") is not None]
    names = sorted({n.split("(")[0] for r in rs for n in r["others"]})
    return ("the failed reads counted are scan_bench's own (own_reads.py); runs in which another program had the "
            "device open too: %d%s; failed reads of the medium meanwhile not the run's own, not counted: %d (in %d "
            "runs)" % (len(rs), " (%s)" % ", ".join(names) if names else "", sum(told),
                       sum(1 for x in told if x)))


def line_after_death(got):
    """The seconds from the medium's death to the line that says the source
    stopped responding, or None (no death, or no such line)."""
    died, at = got.get("died"), got.get("stopped_at")
    if died is None or at is None:
        return None
    return round(max(0.0, at - died), 3)


def cost(r):
    """What the failed reads of a run cost, in failed reads' time: the
    failed reads the medium counted (it answers one read at a time, each
    failed one taking the delay), or where it left no counts, the clock's
    figure (seconds_over); None without a delay. A run ended at its
    time-out cost at least this."""
    if not r.get("fail_delay"):
        return None
    if r.get("failed_reads") is None:
        return seconds_over(r)
    return float(r["failed_reads"])


def seconds_over(r):
    """The seconds a run took beyond the undamaged run through the same
    medium (the median of the baseline runs), in failed reads' time: the
    cost as the clock saw it, the run's own work and the machine's noise
    with it; None without a delay or a baseline."""
    d, base = r.get("fail_delay"), r.get("baseline")
    if not d or base is None:
        return None
    return max(0.0, r["seconds"] - base) / (d / 1000.0)
