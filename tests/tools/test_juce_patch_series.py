#!/usr/bin/env python3
"""tools/juce-patch-series.py: the series into a scratch git repository and back.

Fixtures: a small made-up JUCE. A branch edited, reordered, cut or carried onto a newer JUCE
exports as patches that configure's patch step (cmake/JucePatches.cmake) applies exactly, with the
series to match; what the tool refuses; its patches are `diff -u`'s.
TreeSeries: the tree's series over the build's JUCE (JUCE_MODULES_DIR, Debian's by default) comes
back byte for byte, and the patches the tool writes afresh make the same commits.

Usage: test_juce_patch_series.py [Fixtures | TreeSeries]"""
import filecmp
import importlib.util
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
TOOL = os.path.join(ROOT, "tools", "juce-patch-series.py")
PATCH_STEP = os.path.join(ROOT, "cmake", "JucePatches.cmake")
TREE_PATCHES = os.path.join(ROOT, "cmake", "juce-patches")

# The tests' git reads no configuration of the machine's or the user's: the tool names its commits.
os.environ["GIT_CONFIG_GLOBAL"] = os.devnull
os.environ["GIT_CONFIG_NOSYSTEM"] = "1"
os.environ["LC_ALL"] = "C"

# Loaded as a module for its diff writer, with no bytecode left in the tree.
sys.dont_write_bytecode = True
_spec = importlib.util.spec_from_file_location("juce_patch_series", TOOL)
series_tool = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(series_tool)

IMPL = "native/juce_impl.cpp"
OTHER = "native/juce_other.cpp"
LINES = [f"line {n}" for n in range(1, 41)]

# Configure's patch step for the made-up unity file juce_thing_A.cpp, which every fixture patch reaches.
DRIVER = """
cmake_minimum_required(VERSION 3.22)
include({patch_step})
orrinvale_juce_read_series({patches} version patches)
orrinvale_juce_check_version({modules} ${{version}} OFF juce_thing)
orrinvale_juce_patch_unity(MODULES_DIR {modules} MODULE juce_thing UNITY juce_thing_A PATCHES_DIR {patches}
    PATCHES ${{patches}} PATCH_PROGRAM patch OUT_DIR {out} APPLIED applied INCLUDE_DIRS include_dirs)
message(STATUS "applied: ${{applied}}")
"""

SERIES = """# The made-up series.
juce-version 7.0.5

juce_thing-first.patch
juce_thing-other.patch

# Only juce_thing_A.cpp.
juce_thing_A-second.patch
juce_thing_A-bare.patch
juce_thing_A-extra.patch
"""


def diff(path, before, after, context=3):
    """`diff -U<context>` of two texts, as the README says patches are made."""
    with tempfile.TemporaryDirectory() as tmp:
        files = [os.path.join(tmp, "a"), os.path.join(tmp, "b")]
        for name, text in zip(files, (before, after)):
            with open(name, "wb") as f:
                f.write(text)
        return subprocess.run(["diff", f"-U{context}", "--label", f"a/{path}", "--label", f"b/{path}", *files],
                              capture_output=True).stdout


def text(lines):
    return ("\n".join(lines) + "\n").encode()


def replaced(lines, number, *new):
    """`lines` with line `number` (1-based) made `new`."""
    return lines[:number - 1] + list(new) + lines[number:]


def swap(old, new):
    return lambda lines: [new if line == old else line for line in lines]


def insert_after(old, new):
    return lambda lines: [x for line in lines for x in ([line, new] if line == old else [line])]


# The made-up patches, in the series' order, by what they do to their file's lines. The bare one is
# written without context.
FIXTURE_PATCHES = (
    ("juce_thing-first.patch", IMPL, swap("line 10", "FIRST")),
    ("juce_thing-other.patch", OTHER, swap("line 4", "OTHER")),
    ("juce_thing_A-second.patch", IMPL, swap("line 30", "SECOND")),
    ("juce_thing_A-bare.patch", IMPL, insert_after("line 20", "BARE")),
    ("juce_thing_A-extra.patch", IMPL, swap("line 38", "EXTRA")),
)


def patched(lines, path, *names):
    """`lines` as the fixture's patches of `path` named (all by default) leave them."""
    for name, target, change in FIXTURE_PATCHES:
        if target == path and (not names or name in names):
            lines = change(lines)
    return lines


class Scratch(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = self.tmp.name
        self.repo = os.path.join(self.root, "scratch")

    def tearDown(self):
        self.tmp.cleanup()

    def tool(self, *args):
        return subprocess.run([sys.executable, TOOL, *args], capture_output=True, text=True)

    def tool_ok(self, *args):
        result = self.tool(*args)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        return result.stdout

    def git(self, *args, env=None):
        result = subprocess.run(["git", "-C", self.repo, *args], capture_output=True, text=True,
                                env=dict(os.environ, **(env or {})))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        return result.stdout

    def write(self, path, data):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)

    def read(self, path):
        with open(path, "rb") as f:
            return f.read()


class Fixtures(Scratch):
    def setUp(self):
        super().setUp()
        self.modules = os.path.join(self.root, "juce-7.0.5")
        self.patches = os.path.join(self.root, "patches")
        self.make_juce(self.modules, "5", LINES, LINES)
        # Each patch is made over the file as the ones before it leave it.
        state = {IMPL: LINES, OTHER: LINES}
        for name, path, change in FIXTURE_PATCHES:
            after = change(state[path])
            patch = diff(path, text(state[path]), text(after), 0 if name == "juce_thing_A-bare.patch" else 3)
            if name == "juce_thing-other.patch":
                # A description above the diff: patch reads past it, and the tool leaves it.
                patch = b"Why: the made-up fault.\n\n" + patch
            self.write(os.path.join(self.patches, name), patch)
            state[path] = after
        self.impl, self.other = state[IMPL], state[OTHER]
        self.write(os.path.join(self.patches, "series"), SERIES.encode())
        self.original = self.patch_folder()

    def patch_folder(self):
        return {name: self.read(os.path.join(self.patches, name)) for name in os.listdir(self.patches)}

    def make_juce(self, modules, build, impl, other):
        """A made-up JUCE with CRLF line endings, as JUCE's sources have."""
        def crlf(lines):
            return ("\r\n".join(lines) + "\r\n").encode()
        self.write(os.path.join(modules, "juce_core/juce_core.cpp"), b"// core\r\n")
        self.write(os.path.join(modules, "juce_core/system/juce_StandardHeader.h"),
                   f"#define JUCE_MAJOR_VERSION      7\r\n#define JUCE_MINOR_VERSION      0\r\n"
                   f"#define JUCE_BUILDNUMBER        {build}\r\n".encode())
        self.write(os.path.join(modules, "juce_thing/juce_thing.h"),
                   f"  ID: juce_thing\r\n  version:            7.0.{build}\r\n".encode())
        self.write(os.path.join(modules, "juce_thing/juce_thing_A.cpp"), b'#include "native/juce_impl.cpp"\r\n')
        self.write(os.path.join(modules, "juce_thing/juce_thing_B.cpp"), b'#include "native/juce_impl.cpp"\r\n')
        self.write(os.path.join(modules, "juce_thing", IMPL), crlf(impl))
        self.write(os.path.join(modules, "juce_thing", OTHER), crlf(other))
        self.write(os.path.join(modules, "juce_thing/images/blob.bin"), b"\0\r\n\r")

    def configure(self, modules, patches):
        """Configure's patch step over `modules` with the series in `patches`: the patched copies."""
        out = os.path.join(self.root, "juce-patched")
        shutil.rmtree(out, ignore_errors=True)
        driver = os.path.join(self.root, "driver.cmake")
        with open(driver, "w") as f:
            f.write(DRIVER.format(patch_step=PATCH_STEP, patches=patches, modules=modules, out=out))
        result = subprocess.run(["cmake", "-P", driver], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        return {path: self.read(os.path.join(out, path)).decode() for path in (IMPL, OTHER)}

    def export(self):
        return self.tool_ok("export", "--patches", self.patches, self.repo)

    def series_lines(self):
        return self.read(os.path.join(self.patches, "series")).decode().splitlines()

    def commit_change(self, path, lines, name):
        self.write(os.path.join(self.repo, "juce_thing", path), text(lines))
        self.git("commit", "-q", "-a", "-m", name)

    def rebase_todo(self, *names):
        """Rebases `patches` over `juce` picking the commits named, in that order (the others dropped)."""
        commits = dict(line.split(" ", 1)[::-1] for line in self.git("log", "--format=%H %s", "juce..patches")
                       .splitlines())
        todo = os.path.join(self.root, "todo")
        self.write(todo, "".join(f"pick {commits[name]} {name}\n" for name in names).encode())
        self.git("rebase", "-q", "-i", "juce", env={"GIT_SEQUENCE_EDITOR": f"cp {todo}"})

    def test_import_then_export_leaves_the_series_as_it_is(self):
        self.tool_ok("import", "--juce", self.modules, "--patches", self.patches, self.repo)
        subjects = self.git("log", "--reverse", "--format=%s", "juce..patches").splitlines()
        self.assertEqual(subjects, [name for name, _, _ in FIXTURE_PATCHES])
        self.assertEqual(self.git("rev-parse", "--abbrev-ref", "HEAD").strip(), "patches")
        self.assertEqual(self.git("rev-parse", "juce"), self.git("rev-parse", "juce-7.0.5"))
        # JUCE's text files without their CRs, as configure's copies; a file with a NUL byte as it is.
        self.assertEqual(self.git("show", f"juce:juce_thing/{IMPL}").encode(), text(LINES))
        self.assertEqual(self.read(os.path.join(self.repo, "juce_thing/images/blob.bin")), b"\0\r\n\r")
        self.assertEqual(self.read(os.path.join(self.repo, "juce_thing", IMPL)), text(self.impl))

        self.assertNotIn("written", self.export())
        self.assertEqual(self.patch_folder(), self.original)

    def test_an_edited_commit_exports_as_its_patch_changed_and_the_patches_over_it_still_apply(self):
        self.tool_ok("import", "--juce", self.modules, "--patches", self.patches, self.repo)
        # The first patch gains a line, as a maintainer mends it: a fixup squashed into its commit.
        edit = insert_after("FIRST", "EDITED")
        self.commit_change(IMPL, edit(self.impl), "fixup! juce_thing-first.patch")
        self.git("rebase", "-q", "-i", "--autosquash", "juce", env={"GIT_SEQUENCE_EDITOR": "true"})
        said = self.export()
        self.assertIn("written: juce_thing-first.patch", said)
        first = self.read(os.path.join(self.patches, "juce_thing-first.patch"))
        self.assertEqual(first, diff(IMPL, text(LINES), text(edit(patched(LINES, IMPL, "juce_thing-first.patch")))))
        # The patches after it on the same file sit a line lower now: copied back, they would not
        # apply exactly.
        for name in ("juce_thing_A-second.patch", "juce_thing_A-bare.patch", "juce_thing_A-extra.patch"):
            self.assertNotEqual(self.read(os.path.join(self.patches, name)), self.original[name], name)
        for name in ("series", "juce_thing-other.patch"):
            self.assertEqual(self.read(os.path.join(self.patches, name)), self.original[name], name)
        copies = self.configure(self.modules, self.patches)
        self.assertEqual(copies[IMPL], text(edit(self.impl)).decode())

    def test_a_reordered_cut_and_added_branch_exports_its_order_with_the_series_comments_kept(self):
        self.tool_ok("import", "--juce", self.modules, "--patches", self.patches, self.repo)
        self.commit_change(IMPL, swap("line 5", "THIRD")(self.impl), "juce_thing_A-third.patch")
        # The new patch moved after the first, the other to the end, the extra one dropped.
        self.rebase_todo("juce_thing-first.patch", "juce_thing_A-third.patch", "juce_thing_A-second.patch",
                         "juce_thing_A-bare.patch", "juce_thing-other.patch")
        said = self.export()
        self.assertIn("removed: juce_thing_A-extra.patch", said)
        self.assertEqual(self.series_lines(), [
            "# The made-up series.", "juce-version 7.0.5", "", "juce_thing-first.patch", "juce_thing_A-third.patch",
            "", "# Only juce_thing_A.cpp.", "juce_thing_A-second.patch", "juce_thing_A-bare.patch",
            "juce_thing-other.patch"])
        self.assertFalse(os.path.exists(os.path.join(self.patches, "juce_thing_A-extra.patch")))
        copies = self.configure(self.modules, self.patches)
        without_extra = patched(LINES, IMPL, "juce_thing-first.patch", "juce_thing_A-second.patch",
                                "juce_thing_A-bare.patch")
        self.assertEqual(copies[IMPL], text(swap("line 5", "THIRD")(without_extra)).decode())
        self.assertEqual(copies[OTHER], text(self.other).decode())

    def test_the_branch_carried_onto_a_newer_juce_exports_patches_that_apply_to_it(self):
        self.tool_ok("import", "--juce", self.modules, "--patches", self.patches, self.repo)
        # JUCE 7.0.6 adds two lines at the top of the patched file and changes a line the second
        # patch has for context, so that the rebase stops there.
        newer = os.path.join(self.root, "juce-7.0.6")
        juce_impl = ["NEW 1", "NEW 2"] + swap("line 31", "line 31 in 7.0.6")(LINES)
        self.make_juce(newer, "6", juce_impl, LINES)
        self.tool_ok("new-base", "--juce", newer, self.repo)
        self.assertEqual(self.git("rev-parse", "juce^"), self.git("rev-parse", "juce-7.0.5"))
        self.assertEqual(self.git("rev-parse", "juce"), self.git("rev-parse", "juce-7.0.6"))
        stopped = subprocess.run(["git", "-C", self.repo, "rebase", "-q", "juce", "patches"], capture_output=True,
                                 text=True)
        self.assertNotEqual(stopped.returncode, 0, "the rebase should stop at the second patch")
        self.assertIn("juce_thing_A-second.patch", self.git("log", "-1", "--format=%s", "REBASE_HEAD"))
        self.assertIn("middle of a rebase", self.tool("export", "--patches", self.patches, self.repo).stderr)
        # The maintainer mends the conflict.
        mended = patched(juce_impl, IMPL, "juce_thing-first.patch", "juce_thing_A-second.patch")
        self.write(os.path.join(self.repo, "juce_thing", IMPL), text(mended))
        self.git("add", "-A")
        self.git("rebase", "--continue", env={"GIT_EDITOR": "true"})

        self.export()
        self.assertEqual(self.series_lines(), SERIES.replace("7.0.5", "7.0.6").splitlines())
        copies = self.configure(newer, self.patches)
        self.assertEqual(copies[IMPL], text(patched(juce_impl, IMPL)).decode())
        # The change written without context is so again, at its new line.
        bare = self.read(os.path.join(self.patches, "juce_thing_A-bare.patch")).decode()
        self.assertEqual(bare, f"--- a/{IMPL}\n+++ b/{IMPL}\n@@ -22,0 +23 @@\n+BARE\n")
        # A patch whose file JUCE left alone is kept as written, description and all.
        self.assertEqual(self.read(os.path.join(self.patches, "juce_thing-other.patch")),
                         self.original["juce_thing-other.patch"])

    def test_what_the_tool_refuses(self):
        shifted = diff(IMPL, text(["extra"] + LINES), text(["extra"] + swap("line 10", "FIRST")(LINES)))
        late = SERIES + "juce_thing-late.patch\n"
        cases = (
            # A patch that applies only a line away: configure would stop, so the import does.
            ({"juce_thing-first.patch": shifted}, SERIES, "juce_thing-first.patch does not apply exactly"),
            ({}, SERIES.replace("7.0.5", "7.0.4"), "written for 7.0.4"),
            # A module-wide patch over one unity file's: the other unity file's copy lacks what it is made over.
            ({"juce_thing-late.patch": diff(IMPL, text(self.impl), text(swap("line 2", "LATE")(self.impl)))}, late,
             "juce_thing-late.patch changes juce_thing/native/juce_impl.cpp after juce_thing_A-second.patch"),
            ({"juce_nothing-x.patch": diff(IMPL, text(LINES), text(LINES[1:]))}, SERIES + "juce_nothing-x.patch\n",
             "JUCE has no module juce_nothing"),
        )
        for patches, series, said in cases:
            with self.subTest(said=said):
                folder = os.path.join(self.root, "refused")
                shutil.rmtree(folder, ignore_errors=True)
                shutil.copytree(self.patches, folder)
                for name, data in patches.items():
                    self.write(os.path.join(folder, name), data)
                self.write(os.path.join(folder, "series"), series.encode())
                result = self.tool("import", "--juce", self.modules, "--patches", folder, self.repo)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(said, " ".join(result.stderr.split()))
                self.assertFalse(os.path.exists(self.repo))

        self.tool_ok("import", "--juce", self.modules, "--patches", self.patches, self.repo)
        head = self.git("rev-parse", "HEAD").strip()
        for subject, second_file, said in (
                ("juce_thing-both.patch", "juce_thing/juce_thing.h", "must change one file of JUCE and only change it"),
                ("Mend it", None, "a commit's subject is its patch file's name")):
            with self.subTest(said=said):
                self.git("reset", "-q", "--hard", head)
                self.write(os.path.join(self.repo, "juce_thing", OTHER), text(LINES[1:]))
                if second_file:
                    self.write(os.path.join(self.repo, second_file), b"x\n")
                self.git("commit", "-q", "-a", "-m", subject)
                result = self.tool("export", "--patches", self.patches, self.repo)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(said, result.stderr)
                self.assertEqual(self.patch_folder(), self.original)

    def test_patches_are_written_as_diff_writes_them(self):
        cases = {
            "first line": (LINES, replaced(LINES, 1, "X")),
            "last line": (LINES, replaced(LINES, 40, "X")),
            "changes 6 lines apart share a hunk": (LINES, replaced(replaced(LINES, 10, "X"), 17, "Y")),
            "changes 7 lines apart do not": (LINES, replaced(replaced(LINES, 10, "X"), 18, "Y")),
            "lines added": (LINES, LINES[:5] + ["A", "B"] + LINES[5:]),
            "lines taken": (LINES, LINES[:5] + LINES[9:]),
            "everything": (LINES[:3], ["X", "Y"]),
        }
        for what, (before, after) in cases.items():
            for cut in (False, True):
                with self.subTest(what=what, no_newline_at_the_end=cut):
                    old, new = text(before), text(after)
                    if cut:
                        old, new = old[:-1], new[:-1]
                    written, lost = series_tool.unified_diff(IMPL, old, new)
                    self.assertEqual(written, diff(IMPL, old, new))
                    self.assertEqual(lost, 0)


class TreeSeries(Scratch):
    """The tree's series over the JUCE the build compiles."""

    @classmethod
    def setUpClass(cls):
        cls.juce = os.environ.get("JUCE_MODULES_DIR", "/usr/share/juce/modules")
        cls.shared = tempfile.TemporaryDirectory()
        cls.first = os.path.join(cls.shared.name, "first")
        result = subprocess.run([sys.executable, TOOL, "import", "--juce", cls.juce, "--patches", TREE_PATCHES,
                                 cls.first], capture_output=True, text=True)
        if result.returncode != 0:
            cls.shared.cleanup()
            raise AssertionError(result.stdout + result.stderr)

    @classmethod
    def tearDownClass(cls):
        cls.shared.cleanup()

    def commits(self, repo):
        return subprocess.run(["git", "-C", repo, "log", "--reverse", "--format=%s %T", "juce..patches"],
                              capture_output=True, text=True, check=True).stdout.splitlines()

    def test_import_then_export_changes_nothing(self):
        series = series_tool.Series.read(TREE_PATCHES)
        self.assertEqual([line.split()[0] for line in self.commits(self.first)], series.patches)
        out = os.path.join(self.root, "juce-patches")
        shutil.copytree(TREE_PATCHES, out)
        self.tool_ok("export", "--patches", out, self.first)
        compared = filecmp.dircmp(TREE_PATCHES, out)
        self.assertEqual((compared.left_only, compared.right_only), ([], []))
        names = sorted(os.listdir(TREE_PATCHES))
        self.assertEqual(filecmp.cmpfiles(TREE_PATCHES, out, names, shallow=False)[0], names)

    def test_patches_written_afresh_make_the_same_commits(self):
        """With no patch file to keep, every patch is written by the tool: imported again, each makes
        its commit's tree again."""
        out = os.path.join(self.root, "fresh")
        os.makedirs(out)
        shutil.copy(os.path.join(TREE_PATCHES, "series"), out)
        self.tool_ok("export", "--patches", out, self.first)
        self.assertEqual(self.read(os.path.join(out, "series")), self.read(os.path.join(TREE_PATCHES, "series")))
        self.tool_ok("import", "--juce", self.juce, "--patches", out, self.repo)
        self.assertEqual(self.commits(self.repo), self.commits(self.first))


if __name__ == "__main__":
    unittest.main()
