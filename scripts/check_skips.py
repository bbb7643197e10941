#!/usr/bin/env python3
"""Fails a test run in which a test skipped itself for a reason not allowed.

    check_skips.py RESULTS.xml [--shards SHARDS.txt] REASON...

RESULTS.xml is what `ctest --output-junit` wrote. SHARDS.txt lists the CTest
tests that each run a share (a shard) of one test program's cases, one line
each: the CTest test, the program and the GoogleTest results (XML) the shard
writes, tab-separated (the build writes it as gtest-shards.txt; a relative
path is taken from the folder of SHARDS.txt).

A skipped case passes only when its GoogleTest skip message names one of the
REASONs (the message contains it); any other skip, a skip without a message,
a test that was not run at all (a missing program, a failed fixture), a
disabled case, a shard that wrote no results or died during a case (the case
is named), shards whose results together miss some of their program's cases,
and results that hold no test at all fail the run. Prints every skip with its
reason and whether it was allowed, and how many cases ran; exits 1 when
anything failed.
"""

import os
import re
import sys
import xml.etree.ElementTree as ET

# GoogleTest prints "<file>:<line>: Skipped", then the message, then the
# "[  SKIPPED ]" line of the test.
SKIPPED_AT = re.compile(r"^.*:\d+: Skipped$")


def skip_messages(output):
    """The messages of every GTEST_SKIP in a test's output, in order."""
    messages = []
    lines = output.splitlines()
    i = 0
    while i < len(lines):
        if SKIPPED_AT.match(lines[i]):
            text = []
            i += 1
            while i < len(lines) and not lines[i].startswith("[  "):
                text.append(lines[i])
                i += 1
            messages.append("\n".join(text).strip())
        else:
            i += 1
    return messages


class Check:
    def __init__(self, allowed):
        self.allowed = allowed
        self.bad = 0       # skips not allowed, cases and tests that did not run
        self.skipped = 0   # skips and tests that did not run
        self.failed = 0    # shards without whole results

    def skip(self, name, message):
        """One skip of the test or case `name` with the message given."""
        first = message.splitlines()[0] if message else "(no message)"
        named = [r for r in self.allowed if message and r in message]
        if named:
            print(f"allowed  {name}: {first} [{named[0]}]")
        else:
            self.bad += 1
            print(f"SKIPPED  {name}: {first}")

    def not_run(self, name, why):
        self.skipped += 1
        self.bad += 1
        print(f"NOT RUN  {name}: {why}")

    def disabled(self, name):
        self.skipped += 1
        self.bad += 1
        print(f"DISABLED {name}")

    def broken(self, name, why):
        self.failed += 1
        print(f"BROKEN   {name}: {why}")


def read_shards(path):
    """[(test, program, results)] from a list of shards."""
    shards = []
    folder = os.path.dirname(path)
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line.strip():
                continue
            test, program, results = line.split("\t")
            shards.append((test, program, os.path.join(folder, results)))
    return shards


def gtest_skip_message(skipped):
    """The message of a GTEST_SKIP as GoogleTest's XML holds it: the first line
    is where the skip is ("file:line"), the rest is the message."""
    text = skipped.get("message")
    if text is None:
        text = skipped.text or ""
    return "\n".join(text.splitlines()[1:]).strip()


def check_shard(check, test, results):
    """Checks the GoogleTest results of one shard; returns (cases listed,
    cases run, cases the program holds), or None when the shard left no whole
    results."""
    running = results + ".running"
    if os.path.exists(running):
        with open(running, encoding="utf-8", errors="replace") as f:
            case = f.read().strip() or "?"
        check.broken(test, f"stopped during {case}")
        return None
    try:
        root = ET.parse(results).getroot()
    except OSError:
        check.broken(test, "wrote no results")
        return None
    except ET.ParseError as e:
        check.broken(test, f"cannot read {results}: {e}")
        return None
    cases = list(root.iter("testcase"))
    if not cases:
        check.broken(test, "ran no test")
        return None
    run = 0
    for case in cases:
        name = f"{case.get('classname', '?')}.{case.get('name', '?')}"
        if case.get("status") != "run":
            check.disabled(name)
            continue
        run += 1
        for skipped in case.findall("skipped"):
            check.skipped += 1
            check.skip(name, gtest_skip_message(skipped))
    return len(cases), run, root.get("registered")


def main(argv):
    args = argv[1:]
    if not args:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    results, args = args[0], args[1:]
    shards = []
    if args[:1] == ["--shards"]:
        if len(args) < 2:
            print(__doc__.strip(), file=sys.stderr)
            return 2
        try:
            shards = read_shards(args[1])
        except (OSError, ValueError) as e:
            print(f"check_skips: cannot read {args[1]}: {e}", file=sys.stderr)
            return 1
        args = args[2:]
    check = Check(args)
    try:
        root = ET.parse(results).getroot()
    except (OSError, ET.ParseError) as e:
        print(f"check_skips: cannot read {results}: {e}", file=sys.stderr)
        return 1
    cases = list(root.iter("testcase"))
    if not cases:
        print(f"check_skips: {results} holds no test", file=sys.stderr)
        return 1
    shard_of = {test: (program, path) for test, program, path in shards}
    ran = set()
    for case in cases:
        status = case.get("status")
        name = case.get("name", "?")
        if status == "disabled":
            check.disabled(name)
            continue
        if status != "notrun":
            ran.add(name)
            continue
        why = case.find("skipped")
        ctest_reason = why.get("message", "") if why is not None else ""
        messages = skip_messages(case.findtext("system-out") or "")
        if name in shard_of or ctest_reason != "SKIP_REGULAR_EXPRESSION_MATCHED" or not messages:
            check.not_run(name, ctest_reason or "no reason given")
            continue
        check.skipped += 1
        for message in messages:
            check.skip(name, message)

    # The shards: each that ran left whole results, and a program's shards
    # together hold every case it has.
    listed = {case.get("name") for case in cases}
    # program: [cases listed, cases run, {cases it holds}, shards, every shard whole]
    programs = {}
    for test, program, path in shards:
        counts = programs.setdefault(program, [0, 0, set(), 0, True])
        counts[3] += 1
        got = None
        if test not in listed:
            check.not_run(test, "not in the test results")
        elif test in ran:
            got = check_shard(check, test, path)
        if got is None:
            counts[4] = False
            continue
        counts[0] += got[0]
        counts[1] += got[1]
        counts[2].add(got[2])
    for program, (count, _, registered, shard_count, whole) in programs.items():
        if not whole:
            continue
        held = next(iter(registered)) if len(registered) == 1 else None
        if held is None or not held.isdigit():
            check.broken(program, "its shards do not say alike how many cases it holds")
        elif int(held) != count:
            check.broken(program, f"its {shard_count} shards hold {count} of its {held} cases")
    if shards:
        print(f"check_skips: {sum(p[1] for p in programs.values())} cases ran in "
              f"{sum(p[3] for p in programs.values())} shards of {len(programs)} test programs")
    if check.failed:
        print(f"check_skips: {check.failed} shards or programs left no whole results", file=sys.stderr)
    if check.bad:
        print(f"check_skips: {check.bad} of {check.skipped} skipped tests skipped for a reason not allowed "
              f"here (allowed: {', '.join(check.allowed) if check.allowed else 'none'})", file=sys.stderr)
    if check.bad or check.failed:
        return 1
    print(f"check_skips: {check.skipped} skipped tests, each for an allowed reason")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
