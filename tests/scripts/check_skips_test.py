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
]


def run_check(results, allowed):
    return subprocess.run([sys.executable, CHECK, os.path.join(CASES, results), *allowed],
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

    def test_the_failure_says_what_was_allowed(self):
        done = run_check("unlisted_reason.xml", ROOT_AND_DM_CRYPT)
        self.assertIn("1 of 2 skipped tests", done.stderr)
        self.assertIn("allowed: needs root, needs dm-crypt", done.stderr)


if __name__ == "__main__":
    CHECK, CASES = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1])
