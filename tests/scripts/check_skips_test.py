#!/usr/bin/env python3
"""The test run's skip check, run on small ctest results of each kind.

    check_skips_test.py CHECK_SKIPS.py CASES_DIR
"""

import os
import subprocess
import sys
import unittest

CHECK = None
CASES = None

ROOT_AND_DM_CRYPT = ["needs root", "needs dm-crypt"]

# results file, allowed reasons, exit code, lines the check must print
TABLE = [
    # A skip is allowed when its message names a listed reason; the test that
    # ran is not mentioned.
    ("allowed.xml", ROOT_AND_DM_CRYPT, 0, [
        "allowed  Disk.Loop: needs root to attach a loop device [needs root]",
        "allowed  Luks.Opens: needs dm-crypt: the device mapper refused the volume [needs dm-crypt]",
    ]),
    # The same skips with dm-crypt not listed: only the list decides.
    ("allowed.xml", ["needs root"], 1, [
        "allowed  Disk.Loop: needs root to attach a loop device [needs root]",
        "SKIPPED  Luks.Opens: needs dm-crypt: the device mapper refused the volume",
    ]),
    # Nothing listed: every skip fails.
    ("allowed.xml", [], 1, [
        "SKIPPED  Disk.Loop: needs root to attach a loop device",
        "SKIPPED  Luks.Opens: needs dm-crypt: the device mapper refused the volume",
    ]),
    # One unlisted skip fails the run beside an allowed one.
    ("unlisted_reason.xml", ROOT_AND_DM_CRYPT, 1, [
        "allowed  Disk.Loop: needs root to attach a loop device [needs root]",
        "SKIPPED  Samples.Read: no shared samples",
    ]),
    # A skip that gives no reason names none of the allowed ones.
    ("no_message.xml", ROOT_AND_DM_CRYPT, 1, ["SKIPPED  Disk.Quiet: (no message)"]),
    # Tests ctest did not run (failed fixture, missing program) or that are
    # disabled never ran at all.
    ("not_run.xml", ROOT_AND_DM_CRYPT, 1, [
        "NOT RUN  Walk.Fat: Fixture dependency failed",
        "NOT RUN  Walk.Missing: Unable to find executable",
        "DISABLED Walk.Later",
    ]),
    # Results without a single test are no proof that the tests passed.
    ("empty.xml", ROOT_AND_DM_CRYPT, 1, []),
    # Nor are results that are missing.
    ("missing.xml", ROOT_AND_DM_CRYPT, 1, []),
    # Test programs run in shards, each writing GoogleTest's own results: the
    # skips are read from those, and the cases that ran are counted.
    ("shards_pass", ROOT_AND_DM_CRYPT, 0, [
        "allowed  Disk.Loop: needs root to attach a loop device [needs root]",
        "allowed  Luks.Opens: needs dm-crypt: the device mapper refused the volume [needs dm-crypt]",
    ]),
    ("shards_pass", ["needs root"], 1, [
        "allowed  Disk.Loop: needs root to attach a loop device [needs root]",
        "SKIPPED  Luks.Opens: needs dm-crypt: the device mapper refused the volume",
    ]),
    # A shard fails the run for a skip not allowed or without a message, a
    # disabled case, dying during a case (which is named), leaving no results,
    # results without a case, not running; and a program whose shards'
    # results miss some of its cases (a filter) fails it too.
    ("shards_fail", ROOT_AND_DM_CRYPT, 1, [
        "SKIPPED  Disk.Quiet: (no message)",
        "DISABLED Disk.DISABLED_Later",
        "SKIPPED  Samples.Read: no shared samples",
        "BROKEN   test_disk-1: stopped during Walk.Crash",
        "BROKEN   test_walk: its 1 shards hold 2 of its 3 cases",
        "BROKEN   test_quiet-0: wrote no results",
        "BROKEN   test_empty-0: ran no test",
        "NOT RUN  test_fixture-0: Fixture dependency failed",
        "NOT RUN  test_unlisted-0: not in the test results",
    ]),
]


def run_check(results, allowed):
    """Runs the check on a ctest results file, or on a folder holding a run in
    shards (ctest.xml, shards.txt and the shards' results under gtest/)."""
    path = os.path.join(CASES, results)
    if os.path.isdir(path):
        args = [os.path.join(path, "ctest.xml"), "--shards", os.path.join(path, "shards.txt")]
    else:
        args = [path]
    return subprocess.run([sys.executable, CHECK, *args, *allowed],
                          capture_output=True, text=True, timeout=60)


class CheckSkips(unittest.TestCase):
    def test_each_kind_of_results(self):
        for results, allowed, code, lines in TABLE:
            with self.subTest(results=results, allowed=allowed):
                done = run_check(results, allowed)
                self.assertEqual(done.returncode, code, done.stdout + done.stderr)
                printed = done.stdout.splitlines()
                for line in lines:
                    self.assertIn(line, printed)
                # Every skip is accounted for: one line each, no more.
                self.assertEqual(len([p for p in printed if not p.startswith("check_skips:")]),
                                 len(lines), done.stdout)

    def test_the_cases_that_ran_are_counted(self):
        done = run_check("shards_pass", ROOT_AND_DM_CRYPT)
        self.assertIn("check_skips: 4 cases ran in 2 shards of 1 test programs", done.stdout.splitlines())

    def test_the_failure_says_what_was_allowed(self):
        done = run_check("unlisted_reason.xml", ROOT_AND_DM_CRYPT)
        self.assertIn("1 of 2 skipped tests", done.stderr)
        self.assertIn("allowed: needs root, needs dm-crypt", done.stderr)


if __name__ == "__main__":
    CHECK, CASES = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1])
