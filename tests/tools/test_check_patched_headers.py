#!/usr/bin/env python3
"""tools/check-patched-headers.py on a small made-up JUCE module and build folder, compiled here: an
object outside the patched unity file that defines a function the patch changed (directly, or one
the changed function is inlined into) fails the check, naming both; unity files given the same
copy, objects compiled from the patched copy itself, and functions the patch left alone pass;
objects without line tables cannot pass."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "tools", "check-patched-headers.py")
CXX = os.environ.get("CXX", "c++")

ORIGINAL = """#pragma once
inline int helper (int x)
{
    volatile int v = x;
    return v + 1;
}
inline int caller (int x) { return helper (x) * 3; }
inline int untouched (int x) { return x * 2; }
"""
# The patch changes helper's body, and with it what caller inlines.
PATCHED = ORIGINAL.replace("return v + 1;", "return v + 2;")
UNITY = '#include "native/juce_Helper.h"\nint (*keepHelper) (int) = helper;\nint (*keepCaller) (int) = caller;\n'


class CheckPatchedHeaders(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="patched-headers-")
        self.modules = self.path("modules")
        self.build = self.path("build")
        self.write("modules/juce_fake/juce_fake.h", "#pragma once\n")
        self.write("modules/juce_fake/juce_fake.cpp", UNITY)
        self.write("modules/juce_fake/juce_fake_second.cpp", UNITY)
        self.write("modules/juce_fake/native/juce_Helper.h", ORIGINAL)
        self.write("build/CMakeCache.txt", "JUCE_MODULES_DIR:PATH=%s\n" % self.modules)
        self.write("build/juce-patched/juce_fake/native/juce_Helper.h", PATCHED)
        self.write("build/juce-patched/juce_fake/juce_fake.cpp", UNITY)

    def tearDown(self):
        shutil.rmtree(self.root)

    def path(self, relative):
        return os.path.join(self.root, relative)

    def write(self, relative, text):
        os.makedirs(os.path.dirname(self.path(relative)), exist_ok=True)
        with open(self.path(relative), "w") as f:
            f.write(text)

    def compile(self, source, obj, include, flags=("-O0", "-g1")):
        out = self.path(obj)
        os.makedirs(os.path.dirname(out), exist_ok=True)
        subprocess.run([CXX, "-c", *flags, "-I", include, self.path(source), "-o", out], check=True)

    def compile_unity(self, unity="juce_fake", flags=("-O0", "-g1")):
        self.compile("build/juce-patched/%s/%s.cpp" % (unity, unity),
                     "build/CMakeFiles/lib.dir/juce-patched/%s/%s.cpp.o" % (unity, unity),
                     self.path("build/juce-patched/" + unity), flags)

    def compile_other(self, text, flags=("-O0", "-g1")):
        self.write("build/other/other.cpp", '#include "native/juce_Helper.h"\n' + text)
        self.compile("build/other/other.cpp", "build/CMakeFiles/other.dir/other/other.cpp.o",
                     self.path("modules/juce_fake"), flags)

    def check(self):
        done = subprocess.run([sys.executable, SCRIPT, self.build], capture_output=True, text=True)
        return done.returncode, done.stdout + done.stderr

    def test_another_object_defining_a_changed_function_fails(self):
        # (what the other file keeps, flags of both, the function the check must name)
        cases = [
            ("int (*keep) (int) = helper;\n", ("-O0", "-g1"), "helper(int)"),
            # At -O2 helper is inlined into caller: caller's code comes from the changed line.
            ("int (*keep) (int) = caller;\n", ("-O2", "-g1"), "caller(int)"),
        ]
        for text, flags, function in cases:
            with self.subTest(function=function):
                self.compile_unity(flags=flags)
                self.compile_other(text, flags)
                status, output = self.check()
                self.assertEqual(status, 1, output)
                self.assertIn("other/other.cpp.o defines %s, which native/juce_Helper.h changes in juce_fake.cpp's copy"
                              % function, output)

    def test_functions_left_alone_and_unity_files_given_the_same_copy_pass(self):
        self.compile_unity()
        self.compile_other("int (*keep) (int) = untouched;\n")
        self.write("build/juce-patched/juce_fake_second/native/juce_Helper.h", PATCHED)
        self.write("build/juce-patched/juce_fake_second/juce_fake_second.cpp", UNITY)
        self.compile_unity("juce_fake_second")
        # A test that includes the patched copy itself compiles the same definitions.
        self.write("build/tests/test_helper.cpp", '#include "native/juce_Helper.h"\nint (*keep) (int) = helper;\n')
        self.compile("build/tests/test_helper.cpp", "build/CMakeFiles/tests.dir/test_helper.cpp.o",
                     self.path("build/juce-patched/juce_fake"))
        status, output = self.check()
        self.assertEqual(status, 0, output)
        self.assertIn("2 of them", output)

        # A second unity file given another copy is another definition.
        self.write("build/juce-patched/juce_fake_second/native/juce_Helper.h", PATCHED.replace("x * 2", "x * 4"))
        self.compile_unity("juce_fake_second")
        status, output = self.check()
        self.assertEqual(status, 1, output)
        self.assertIn("juce_fake_second.cpp.o defines helper(int)", output)

    def test_a_unity_file_that_compiles_not_every_copy_passes_with_line_tables(self):
        # The copies are made for other code of ours; the unity file itself includes none of them.
        self.write("build/juce-patched/juce_fake/juce_fake.cpp", "int unrelated (int x) { return x; }\n")
        for flags, status in ((("-O0", "-g1"), 0), (("-O0", "-g0"), 1)):
            with self.subTest(flags=flags):
                self.compile_unity(flags=flags)
                self.assertEqual(self.check()[0], status)

    def test_a_copy_compiled_only_by_other_code_is_checked_through_it(self):
        # The unity file includes none of the copies; code of ours compiles the patched one.
        self.write("build/juce-patched/juce_fake/juce_fake.cpp", "int unrelated (int x) { return x; }\n")
        self.compile_unity()
        self.write("build/client/client.cpp", '#include "native/juce_Helper.h"\nint (*keep) (int) = helper;\n')
        self.compile("build/client/client.cpp", "build/CMakeFiles/client.dir/client/client.cpp.o",
                     self.path("build/juce-patched/juce_fake"))
        self.compile_other("int (*keep) (int) = untouched;\n")
        status, output = self.check()
        self.assertEqual(status, 0, output)
        # Another object defining the changed function from JUCE's own header is a second definition.
        self.compile_other("int (*keep) (int) = helper;\n")
        status, output = self.check()
        self.assertEqual(status, 1, output)
        self.assertIn("other/other.cpp.o defines helper(int)", output)

    def test_objects_without_line_tables_fail(self):
        self.compile_unity(flags=("-O0", "-g0"))
        self.compile_other("int (*keep) (int) = helper;\n", ("-O0", "-g0"))
        status, output = self.check()
        self.assertEqual(status, 1, output)
        self.assertIn("no line information", output)


if __name__ == "__main__":
    unittest.main()
