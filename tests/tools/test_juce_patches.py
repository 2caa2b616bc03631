#!/usr/bin/env python3
"""The patch step over JUCE (cmake/JucePatches.cmake) in CMake's script mode, on a small made-up JUCE:
the series decides the order, a patch applies exactly or stops configure, the JUCE version is
checked, and a patched copy is written only when its text changes."""
import os
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
PATCH_STEP = os.path.normpath(os.path.join(HERE, "..", "..", "cmake", "JucePatches.cmake"))

LINES = [f"line {n}" for n in range(1, 21)]

# What the patch step does for one configure: the series, the version, the unity file juce_thing_A.
DRIVER = """
cmake_minimum_required(VERSION 3.22)
include({patch_step})
orrinvale_juce_read_series({patches} version patches)
orrinvale_juce_check_version({modules} ${{version}} {any_version} juce_thing)
orrinvale_juce_patch_unity(MODULES_DIR {modules} MODULE juce_thing UNITY juce_thing_A PATCHES_DIR {patches}
    PATCHES ${{patches}} PATCH_PROGRAM patch OUT_DIR {out} APPLIED applied INCLUDE_DIRS include_dirs)
message(STATUS "applied: ${{applied}}")
"""


def unified(path, before, after_lines, start):
    """A one-hunk patch changing line `start` (1-based) of `before` to `after_lines`, 3 lines of context."""
    lo = max(0, start - 1 - 3)
    hi = min(len(before), start + 3)
    old = before[lo:hi]
    new = before[lo:start - 1] + after_lines + before[start:hi]
    body = [" " + l for l in before[lo:start - 1]] + ["-" + before[start - 1]] + ["+" + l for l in after_lines]
    body += [" " + l for l in before[start:hi]]
    header = f"@@ -{lo + 1},{len(old)} +{lo + 1},{len(new)} @@"
    return "\n".join([f"--- a/{path}", f"+++ b/{path}", header] + body) + "\n"


class JucePatches(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        root = self.tmp.name
        self.modules = os.path.join(root, "modules")
        self.patches = os.path.join(root, "patches")
        self.out = os.path.join(root, "juce-patched", "juce_thing_A")
        self.set_version("7", "0", "5", "7.0.5")
        # JUCE's sources have CRLF line endings; the copies that patches change get LF.
        self.write(self.modules, "juce_thing/juce_thing_A.cpp", '#include "native/juce_impl.cpp"\r\n')
        self.write(self.modules, "juce_thing/juce_thing_B.cpp", '#include "native/juce_impl.cpp"\r\n')
        self.write(self.modules, "juce_thing/native/juce_impl.cpp", "\r\n".join(LINES) + "\r\n")
        self.write(self.modules, "juce_thing/native/juce_other.cpp", "\r\n".join(LINES) + "\r\n")
        os.makedirs(self.patches)

    def tearDown(self):
        self.tmp.cleanup()

    def write(self, base, relative, text):
        path = os.path.join(base, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", newline="") as f:
            f.write(text)

    def read(self, relative):
        with open(os.path.join(self.out, relative), newline="") as f:
            return f.read()

    def set_version(self, major, minor, build, module_version):
        self.write(self.modules, "juce_core/system/juce_StandardHeader.h",
                   f"#define JUCE_MAJOR_VERSION      {major}\n#define JUCE_MINOR_VERSION      {minor}\n"
                   f"#define JUCE_BUILDNUMBER        {build}\n")
        self.write(self.modules, "juce_thing/juce_thing.h", f"  ID: juce_thing\n  version:            {module_version}\n")

    def add_patch(self, name, text):
        self.write(self.patches, name, text)

    def series(self, *names, version="7.0.5"):
        self.write(self.patches, "series", f"# order\njuce-version {version}\n\n" + "\n".join(names) + "\n")

    def run_step(self, any_version="OFF"):
        driver = os.path.join(self.tmp.name, "driver.cmake")
        with open(driver, "w") as f:
            f.write(DRIVER.format(patch_step=PATCH_STEP, patches=self.patches, modules=self.modules, out=self.out,
                                  any_version=any_version))
        return subprocess.run(["cmake", "-P", driver], capture_output=True, text=True, cwd=self.tmp.name)

    def assert_refused(self, result, *words):
        self.assertNotEqual(result.returncode, 0, result.stdout + result.stderr)
        said = " ".join(result.stderr.split())  # CMake wraps its messages
        for word in words:
            self.assertIn(word, said)

    def stacked_pair(self):
        """Two patches of one file, the second written over the first; by name the second sorts first."""
        self.add_patch("juce_thing_A-z-base.patch", unified("native/juce_impl.cpp", LINES, ["BASE"], 10))
        after_base = LINES[:9] + ["BASE"] + LINES[10:]
        self.add_patch("juce_thing_A-a-over.patch", unified("native/juce_impl.cpp", after_base, ["OVER"], 11))

    def test_patches_apply_in_the_order_of_the_series_to_the_unity_files_they_name(self):
        self.stacked_pair()
        self.add_patch("juce_thing_B-elsewhere.patch", unified("native/juce_other.cpp", LINES, ["B ONLY"], 5))
        self.add_patch("juce_thing-shared.patch", unified("native/juce_other.cpp", LINES, ["SHARED"], 2))
        self.series("juce_thing_A-z-base.patch", "juce_thing_A-a-over.patch", "juce_thing_B-elsewhere.patch",
                    "juce_thing-shared.patch")
        result = self.run_step()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("applied: juce_thing_A-z-base.patch;juce_thing_A-a-over.patch;juce_thing-shared.patch",
                      result.stdout)
        expected = LINES[:9] + ["BASE", "OVER"] + LINES[11:]
        self.assertEqual(self.read("native/juce_impl.cpp"), "\n".join(expected) + "\n")
        self.assertEqual(self.read("native/juce_other.cpp"), "\n".join(LINES[:1] + ["SHARED"] + LINES[2:]) + "\n")
        # The unity file stays as JUCE has it.
        self.assertEqual(self.read("juce_thing_A.cpp"), '#include "native/juce_impl.cpp"\r\n')

        # The same patches listed the other way round: the second no longer finds its context.
        self.series("juce_thing_A-a-over.patch", "juce_thing_A-z-base.patch", "juce_thing_B-elsewhere.patch",
                    "juce_thing-shared.patch")
        self.assert_refused(self.run_step(), "juce_thing_A-a-over.patch", "does not apply exactly", "FAILED")

    def test_a_patch_of_the_unity_file_itself_applies_to_a_copy_with_lf_line_endings(self):
        self.add_patch("juce_thing_A-unity.patch", "--- a/juce_thing_A.cpp\n+++ b/juce_thing_A.cpp\n"
                       '@@ -1 +1,2 @@\n #include "native/juce_impl.cpp"\n+// added\n')
        self.series("juce_thing_A-unity.patch")
        result = self.run_step()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.read("juce_thing_A.cpp"), '#include "native/juce_impl.cpp"\n// added\n')

    def test_a_patch_of_a_file_the_module_header_includes_brings_a_copy_of_that_header(self):
        """The unity file includes the module's header by a relative path, and the header the file: a copy of
        the header beside the unity file is what makes the unity file reach the patched copy."""
        header = "  ID: juce_thing\r\n  version:            7.0.5\r\n"
        self.write(self.modules, "juce_thing/juce_thing.h", header + '#include "native/juce_helpers.h"\r\n')
        self.write(self.modules, "juce_thing/native/juce_helpers.h", "\r\n".join(LINES) + "\r\n")
        self.add_patch("juce_thing_A-helpers.patch", unified("native/juce_helpers.h", LINES, ["HELPED"], 4))
        self.add_patch("juce_thing_A-impl.patch", unified("native/juce_impl.cpp", LINES, ["IMPL"], 4))
        self.series("juce_thing_A-helpers.patch", "juce_thing_A-impl.patch")
        result = self.run_step()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.read("juce_thing.h"), header.replace("\r", "") + '#include "native/juce_helpers.h"\n')
        self.assertIn("HELPED", self.read("native/juce_helpers.h"))

        # A file the unity file includes itself needs no copy of the header.
        os.remove(os.path.join(self.patches, "juce_thing_A-helpers.patch"))
        self.series("juce_thing_A-impl.patch")
        self.assertEqual(self.run_step().returncode, 0)
        self.assertFalse(os.path.exists(os.path.join(self.out, "juce_thing.h")))

    def test_a_patch_that_applies_only_at_an_offset_or_with_fuzz_stops_configure_with_patch_output(self):
        shifted = unified("native/juce_impl.cpp", LINES, ["MOVED"], 10).replace("@@ -7,7 +7,7 @@", "@@ -9,7 +9,7 @@")
        fuzzy = unified("native/juce_impl.cpp", LINES, ["FUZZ"], 10).replace(" line 7\n", " line seven\n")
        for text, said in ((shifted, "offset -2 lines"), (fuzzy, "FAILED")):
            with self.subTest(said=said):
                self.add_patch("juce_thing_A-edit.patch", text)
                self.series("juce_thing_A-edit.patch")
                self.assert_refused(self.run_step(), "juce_thing_A-edit.patch", "does not apply exactly", said)
                self.assertFalse(os.path.exists(self.out))

    def test_another_juce_version_stops_configure_unless_allowed(self):
        self.add_patch("juce_thing_A-edit.patch", unified("native/juce_impl.cpp", LINES, ["X"], 3))
        self.series("juce_thing_A-edit.patch")
        for header, module, named in ((("7", "0", "6"), "7.0.6", "is version 7.0.6"),
                                      (("7", "0", "5"), "8.0.0", "module juce_thing")):
            with self.subTest(named=named):
                self.set_version(*header, module)
                self.assert_refused(self.run_step(), named, "written for JUCE 7.0.5", "ORRINVALE_JUCE_ANY_VERSION")
                allowed = self.run_step(any_version="ON")
                self.assertEqual(allowed.returncode, 0, allowed.stderr)
                self.assertIn(named, " ".join(allowed.stderr.split()))

    def test_the_series_and_the_patch_folder_must_agree(self):
        self.add_patch("juce_thing_A-edit.patch", unified("native/juce_impl.cpp", LINES, ["X"], 3))
        self.add_patch("juce_thing_A-moved.patch", unified("native/juce_gone.cpp", LINES, ["X"], 3))
        cases = (
            (("juce_thing_A-edit.patch",), "juce_thing_A-moved.patch is not listed"),
            (("juce_thing_A-edit.patch", "juce_thing_A-moved.patch", "juce_thing_A-missing.patch"),
             "lists juce_thing_A-missing.patch, which is not in"),
            (("juce_thing_A-edit.patch", "juce_thing_A-moved.patch", "juce_thing_A-edit.patch"), "twice"),
            # A file this JUCE does not have (JUCE moved it): named, not a failed read.
            (("juce_thing_A-edit.patch", "juce_thing_A-moved.patch"), "native/juce_gone.cpp, which the JUCE"),
        )
        for names, said in cases:
            with self.subTest(said=said):
                self.series(*names)
                self.assert_refused(self.run_step(), said)
        self.write(self.patches, "series", "juce_thing_A-edit.patch\njuce_thing_A-moved.patch\n")
        self.assert_refused(self.run_step(), "names no JUCE version")

    def test_copies_are_written_only_when_their_text_changes_and_go_when_no_patch_makes_them(self):
        self.add_patch("juce_thing_A-impl.patch", unified("native/juce_impl.cpp", LINES, ["IMPL"], 3))
        self.add_patch("juce_thing_A-other.patch", unified("native/juce_other.cpp", LINES, ["OTHER"], 3))
        self.series("juce_thing_A-impl.patch", "juce_thing_A-other.patch")
        self.assertEqual(self.run_step().returncode, 0)
        files = ("juce_thing_A.cpp", "native/juce_impl.cpp", "native/juce_other.cpp")
        past = 1_000_000_000
        for name in files:
            os.utime(os.path.join(self.out, name), (past, past))

        self.assertEqual(self.run_step().returncode, 0)
        for name in files:
            self.assertEqual(os.stat(os.path.join(self.out, name)).st_mtime, past, name)

        # One patch changed, the other dropped: only the changed copy is written, the dropped one goes.
        self.add_patch("juce_thing_A-impl.patch", unified("native/juce_impl.cpp", LINES, ["IMPL 2"], 3))
        os.remove(os.path.join(self.patches, "juce_thing_A-other.patch"))
        self.series("juce_thing_A-impl.patch")
        self.assertEqual(self.run_step().returncode, 0)
        self.assertIn("IMPL 2", self.read("native/juce_impl.cpp"))
        self.assertNotEqual(os.stat(os.path.join(self.out, "native/juce_impl.cpp")).st_mtime, past)
        self.assertEqual(os.stat(os.path.join(self.out, "juce_thing_A.cpp")).st_mtime, past)
        self.assertFalse(os.path.exists(os.path.join(self.out, "native/juce_other.cpp")))
        self.assertFalse(os.path.exists(self.out + ".patching"))

        # No patch left for the unity file: it is compiled from JUCE's folder, the copies go.
        os.remove(os.path.join(self.patches, "juce_thing_A-impl.patch"))
        self.series()
        self.assertEqual(self.run_step().returncode, 0)
        self.assertFalse(os.path.exists(self.out))


if __name__ == "__main__":
    unittest.main()
