#!/usr/bin/env python3
"""Fails a test run in which a test skipped itself for a reason not allowed.

    check_skips.py RESULTS.xml REASON...

RESULTS.xml is what `ctest --output-junit` wrote. A skipped test (ctest's
"notrun" status) passes only when its GoogleTest skip message names one of the
REASONs (the message contains it); any other skip, a skip without a message,
a test that was not run at all (a missing program, a failed fixture), a
disabled test, and results that hold no test at all fail the run. Prints every
skip with its reason and whether it was allowed; exits 1 when any was not.
"""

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


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    results, allowed = argv[1], argv[2:]
    try:
        root = ET.parse(results).getroot()
    except (OSError, ET.ParseError) as e:
        print(f"check_skips: cannot read {results}: {e}", file=sys.stderr)
        return 1
    cases = list(root.iter("testcase"))
    if not cases:
        print(f"check_skips: {results} holds no test", file=sys.stderr)
        return 1
    bad = 0
    skipped = 0
    for case in cases:
        status = case.get("status")
        name = case.get("name", "?")
        if status == "disabled":
            skipped += 1
            bad += 1
            print(f"DISABLED {name}")
            continue
        if status != "notrun":
            continue
        skipped += 1
        out = case.findtext("system-out") or ""
        why = case.find("skipped")
        ctest_reason = why.get("message", "") if why is not None else ""
        messages = skip_messages(out)
        if ctest_reason != "SKIP_REGULAR_EXPRESSION_MATCHED" or not messages:
            bad += 1
            print(f"NOT RUN  {name}: {ctest_reason or 'no reason given'}")
            continue
        for message in messages:
            first = message.splitlines()[0] if message else "(no message)"
            named = [r for r in allowed if r in message]
            if named:
                print(f"allowed  {name}: {first} [{named[0]}]")
            else:
                bad += 1
                print(f"SKIPPED  {name}: {first}")
    if bad:
        print(f"check_skips: {bad} of {skipped} skipped tests skipped for a reason not allowed here "
              f"(allowed: {', '.join(allowed) if allowed else 'none'})", file=sys.stderr)
        return 1
    print(f"check_skips: {skipped} skipped tests, each for an allowed reason")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
