#!/usr/bin/env python3
"""tools/check-large-files.py on scratch git repositories: a tracked file over 1 MB fails the check
naming it, whether committed or only staged, unless tools/large-files.txt lists it; files at the
limit and large files git does not track pass."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "tools", "check-large-files.py")
MB = 1024 * 1024


class CheckLargeFiles(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="large-files-")
        self.git("init", "-q")
        self.write("src/Small.cpp", 100)
        self.write("src/AtTheLimit.bin", MB)

    def tearDown(self):
        shutil.rmtree(self.root)

    def git(self, *args):
        subprocess.run(["git", "-C", self.root, "-c", "user.name=t", "-c", "user.email=t@t", *args],
                       check=True, capture_output=True)

    def write(self, relative, size, text=None):
        path = os.path.join(self.root, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(text.encode() if text is not None else b"\xa5" * size)

    def check(self):
        done = subprocess.run([sys.executable, SCRIPT, self.root], capture_output=True, text=True)
        return done.returncode, done.stdout

    def test_tracked_files_up_to_the_limit_and_untracked_large_ones_pass(self):
        self.git("add", "-A")
        self.git("commit", "-q", "-m", "sources")
        self.write("build/libBig.so", 3 * MB)  # in the folder, never added
        self.assertEqual(self.check()[0], 0)

    def test_a_large_file_fails_committed_or_staged(self):
        for committed in (True, False):
            with self.subTest(committed=committed):
                self.write("other_1.0_amd64.deb", MB + 1)
                self.git("add", "-A")
                if committed:
                    self.git("commit", "-q", "-m", "a package")
                status, output = self.check()
                self.assertEqual(status, 1)
                self.assertIn("other_1.0_amd64.deb: %d bytes" % (MB + 1), output)
                self.assertNotIn("AtTheLimit", output)
                self.git("rm", "-q", "--cached", "other_1.0_amd64.deb")
                os.remove(os.path.join(self.root, "other_1.0_amd64.deb"))
                self.assertEqual(self.check()[0], 0)

    def test_listed_content_passes_and_only_what_is_listed(self):
        self.write("content/Bank.big", 2 * MB)
        self.write("content/banks/Piano.big", 2 * MB)
        self.write("Another.big", 2 * MB)
        self.write("tools/large-files.txt", 0,
                   "# banks\ncontent/Bank.big  # the demo bank\ncontent/banks/*.big\n\n")
        self.git("add", "-A")
        status, output = self.check()
        self.assertEqual(status, 1)
        self.assertEqual(output.strip().splitlines(),
                         ["Another.big: %d bytes, over 1 MB and not listed in tools/large-files.txt" % (2 * MB)])


if __name__ == "__main__":
    unittest.main()
