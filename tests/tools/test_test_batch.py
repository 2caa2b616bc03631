#!/usr/bin/env python3
"""The batched test runner (cmake/testbatch) on a fake test executable: each case is reported with its
own output and result, and a case the batch could not vouch for runs alone."""
import os
import stat
import subprocess
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPTS = os.path.join(HERE, "..", "..", "cmake", "testbatch")
REGEX = "JUCE Assertion failure|Leaked objects detected|AddressSanitizer|LeakSanitizer"

# Prints what a GoogleTest executable prints. Alone (one --gtest_filter case) each case passes and
# leaves its name in alone.txt; in a batch, $MODE picks the trouble.
FAKE = r"""#!/bin/sh
dir=$(dirname "$0")
for a in "$@"; do
    case $a in
    --gtest_filter=-*) echo "$a" >"$dir/excluded.txt" ;;
    --gtest_filter=*)
        name=${a#--gtest_filter=}
        echo "$name" >>"$dir/alone.txt"
        echo "[ RUN      ] $name"
        echo "[       OK ] $name (0 ms)"
        exit 0 ;;
    esac
done
echo "[==========] Running 8 tests from 2 test suites."
echo "[ RUN      ] A.Passes"; echo "said by A.Passes"; echo "[       OK ] A.Passes (1 ms)"
echo "[ RUN      ] A.Fails"; echo "expected 1, was 2" >&2; echo "[  FAILED  ] A.Fails (1 ms)"
echo "[ RUN      ] Values/B.Fails/0"; echo "[  FAILED  ] Values/B.Fails/0, where GetParam() = 3 (0 ms)"
echo "[ RUN      ] A.Skipped"; echo "[  SKIPPED ] A.Skipped (0 ms)"
echo "[ RUN      ] A.Asserts"; echo "JUCE Assertion failure in juce_String.cpp:12"; echo "[       OK ] A.Asserts (0 ms)"
echo "[ RUN      ] A.Glued"; printf "told by another thread, its line end still to come"; echo "[       OK ] A.Glued (0 ms)"
echo "[ RUN      ] A.Troubled"
case $MODE in
crash) echo "==1==ERROR: AddressSanitizer: heap-use-after-free" >&2; exit 1 ;;
hang) sleep 30 ;;
esac
echo "[       OK ] A.Troubled (0 ms)"
echo "[ RUN      ] A.Last"; echo "[       OK ] A.Last (0 ms)"
echo "[==========] 8 tests ran."
[ "$MODE" = leak ] && echo "*** Leaked objects detected: 1 instance(s) of class Widget"
echo run >>"$dir/batches.txt"
# The sanitizer runtime's own failure at exit: every time, or on the first run only.
if [ "$MODE" = tracer ] || { [ "$MODE" = tracer-once ] && ! [ -e "$dir/traced" ]; }; then
    : >"$dir/traced"
    echo "Tracer caught signal 11: addr=0xb40 pc=0x7f37edee80f0 sp=0x7f37d712fd10"
    echo "==23612==LeakSanitizer has encountered a fatal error."
fi
exit 1
"""


class TestBatch(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.exe = os.path.join(self.tmp.name, "fake_tests")
        with open(self.exe, "w") as f:
            f.write(FAKE)
        os.chmod(self.exe, stat.S_IRWXU)
        old = time.time() - 60
        os.utime(self.exe, (old, old))

    def tearDown(self):
        self.tmp.cleanup()

    def batch(self, mode="", limit="20", excluded="", env=None):
        run_env = {k: v for k, v in os.environ.items() if k != "ORRINVALE_NO_BATCH"}
        run_env.update(MODE=mode, **(env or {}))
        return subprocess.run(["sh", os.path.join(SCRIPTS, "run-batch.sh"), self.exe + ".batch/0", limit, REGEX,
                               excluded, self.exe], env=run_env, capture_output=True, text=True, check=True)

    def case(self, name, env=None):
        run_env = {k: v for k, v in os.environ.items() if k != "ORRINVALE_NO_BATCH"}
        run_env.update(env or {})
        r = subprocess.run(["sh", os.path.join(SCRIPTS, "run-case.sh"), self.exe, "--gtest_filter=" + name,
                            "--gtest_also_run_disabled_tests"], env=run_env, capture_output=True, text=True)
        return r.returncode, r.stdout + r.stderr

    def alone(self):
        path = os.path.join(self.tmp.name, "alone.txt")
        if not os.path.exists(path):
            return []
        with open(path) as f:
            return f.read().split()

    def outside(self):
        return subprocess.run(["sh", os.path.join(SCRIPTS, "report-outside.sh"), self.exe], capture_output=True,
                              text=True, check=True).stdout

    def test_each_case_reports_its_own_output_and_result(self):
        self.batch()
        # name, exit code, what its output holds, what it must not hold
        table = [
            ("A.Passes", 0, "said by A.Passes", "expected 1"),
            ("A.Fails", 1, "expected 1, was 2", "said by"),
            ("Values/B.Fails/0", 1, "GetParam() = 3", "expected 1"),
            ("A.Skipped", 0, "[  SKIPPED ] A.Skipped", "said by"),
            # The assertion belongs to this case's entry, for its failure expression.
            ("A.Asserts", 0, "JUCE Assertion failure", "said by"),
            # Its result follows, on one line, what another thread wrote without its line end.
            ("A.Glued", 0, "its line end still to come", "said by"),
            ("A.Last", 0, "[       OK ] A.Last", "JUCE Assertion"),
        ]
        for name, code, holds, lacks in table:
            with self.subTest(name):
                rc, out = self.case(name)
                self.assertEqual(rc, code, out)
                self.assertIn(holds, out)
                self.assertNotIn(lacks, out)
        self.assertEqual(self.alone(), [])
        self.assertNotIn("JUCE Assertion", self.outside())

    def test_a_crash_fails_its_case_and_the_later_cases_run_alone(self):
        self.batch("crash")
        rc, out = self.case("A.Troubled")
        # It passes alone, but it crashed the batch: that stays a failure, with the report shown.
        self.assertEqual(rc, 1, out)
        self.assertIn("AddressSanitizer: heap-use-after-free", out)
        rc, out = self.case("A.Last")
        self.assertEqual(rc, 0, out)
        self.assertEqual(self.case("A.Passes")[0], 0)
        self.assertEqual(self.alone(), ["A.Troubled", "A.Last"])

    def test_a_batch_out_of_time_leaves_the_unfinished_cases_to_run_alone(self):
        # The limit stops the fake's hang; the cases before it print at once, well within it
        # on a loaded machine too.
        self.batch("hang", limit="10")
        for name in ("A.Troubled", "A.Last"):
            rc, out = self.case(name)
            self.assertEqual(rc, 0, out)
        self.assertEqual(self.case("A.Fails")[0], 1)
        self.assertEqual(self.alone(), ["A.Troubled", "A.Last"])

    def test_a_report_at_exit_is_shown_and_every_case_runs_alone(self):
        self.batch("leak")
        self.assertIn("Leaked objects detected", self.outside())
        rc, out = self.case("A.Fails")
        self.assertEqual(rc, 0, out)  # the fake passes everything alone
        self.assertEqual(self.alone(), ["A.Fails"])

    def test_a_leak_check_that_could_not_run_runs_the_batch_once_more(self):
        batches = os.path.join(self.tmp.name, "batches.txt")
        for mode, runs, reported in (("tracer-once", 2, False), ("tracer", 2, True)):
            with self.subTest(mode):
                for name in ("batches.txt", "traced", "alone.txt"):
                    if os.path.exists(os.path.join(self.tmp.name, name)):
                        os.remove(os.path.join(self.tmp.name, name))
                self.batch(mode)
                with open(batches) as f:
                    self.assertEqual(len(f.read().split()), runs)
                self.assertEqual("LeakSanitizer has encountered" in self.outside(), reported)
                # The second run's results stand: a failing case still fails.
                self.assertEqual(self.case("A.Fails")[0], 0 if reported else 1)
                self.assertEqual(self.alone(), ["A.Fails"] if reported else [])

    def test_isolated_cases_are_left_out_of_the_batch(self):
        self.batch(excluded="Solo.*:Other.Case")
        with open(os.path.join(self.tmp.name, "excluded.txt")) as f:
            self.assertEqual(f.read().strip(), "--gtest_filter=-Solo.*:Other.Case")
        self.assertEqual(self.case("Solo.One")[0], 0)
        # An isolated case's entry runs it alone even where an earlier batch left a result.
        self.assertEqual(self.case("A.Fails", env={"ORRINVALE_NO_BATCH": "1"})[0], 0)
        self.assertEqual(self.alone(), ["Solo.One", "A.Fails"])

    def test_without_a_current_batch_every_case_runs_alone(self):
        self.batch()
        # Results older than the executable belong to an earlier build.
        os.utime(self.exe, None)
        self.assertEqual(self.case("A.Fails")[0], 0)
        self.batch(env={"ORRINVALE_NO_BATCH": "1"})
        self.assertEqual(self.case("A.Passes")[0], 0)
        self.assertEqual(self.alone(), ["A.Fails", "A.Passes"])
        self.assertEqual(self.outside(), "")


if __name__ == "__main__":
    unittest.main()
