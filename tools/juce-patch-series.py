#!/usr/bin/env python3
"""The JUCE patch series (cmake/juce-patches) as commits in a scratch git repository, so that a
JUCE upgrade is a rebase (cmake/juce-patches/README.md, "After a JUCE upgrade").

  import [--juce DIR] [--patches DIR] SCRATCH
      Makes SCRATCH a new repository: JUCE's modules folder (DIR, Debian's by default) as one
      commit on the branch `juce` (tagged juce-<version>), and over it, on the branch `patches`
      (checked out), one commit per patch of the series in its order, each named as its patch
      file. JUCE's version must be the series'; each patch applies exactly, as configure applies
      it, or the import stops.
  new-base --juce DIR SCRATCH
      Commits another JUCE over the last one on `juce` (tagged likewise). Then
      `git -C SCRATCH rebase juce patches` carries the patches over it.
  export [--patches DIR] SCRATCH
      Writes each commit of juce..patches back as its patch file and the series to match: the
      patches in the branch's order, the version of the JUCE on `juce`, the series' comments and
      blank lines kept. Patch files the branch no longer has go. A patch whose change is the same
      as its file's is left as it is; another is written with `diff -u` as "Adding a patch" says,
      a hunk the file had written without context again without context.

In the repository every file of JUCE with no NUL byte has its CR characters removed, as configure
does to the files it patches; file paths are JUCE's from the modules folder
(<module>/<path>), a patch's a/ and b/ names are <path>, from its module's folder. DIR may be a
modules folder or the JUCE folder holding one.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_PATCHES = os.path.normpath(os.path.join(HERE, "..", "cmake", "juce-patches"))
DEFAULT_JUCE = "/usr/share/juce/modules"
BASE_BRANCH = "juce"
PATCH_BRANCH = "patches"
# The series' lines and the patch step's check, as cmake/JucePatches.cmake reads and applies them.
PATCH_NAME = re.compile(r"^[A-Za-z0-9_]+-[A-Za-z0-9_.-]+\.patch$")
VERSION_LINE = re.compile(r"^juce-version[ \t]+([0-9]+\.[0-9]+\.[0-9]+)$")
PATCH_COMMAND = ["patch", "-p1", "--fuzz=0", "--forward", "--batch", "--no-backup-if-mismatch", "--reject-file=-"]
STANDARD_HEADER = "juce_core/system/juce_StandardHeader.h"
CONTEXT_LINES = 3
# patch and diff say what configure and this tool read in English whatever the user's locale.
TOOL_ENV = dict(os.environ, LC_ALL="C")


class Refusal(Exception):
    pass


# --- the series ---------------------------------------------------------------------------------


class Series:
    """The series file's lines as written, and what they say."""

    def __init__(self, lines):
        self.lines = lines
        self.version = None
        self.patches = []
        for raw in lines:
            line = raw.strip()
            if line == "" or line.startswith("#"):
                continue
            match = VERSION_LINE.match(line)
            if match:
                if self.version:
                    raise Refusal("the series names the JUCE version twice")
                self.version = match.group(1)
            elif PATCH_NAME.match(line):
                if line in self.patches:
                    raise Refusal(f"the series lists {line} twice")
                self.patches.append(line)
            else:
                raise Refusal(f'the series: "{line}" is neither "juce-version <x.y.z>" nor a patch named '
                              "<unity file or module>-<what>.patch")

    @staticmethod
    def read(patches_dir):
        path = os.path.join(patches_dir, "series")
        if not os.path.exists(path):
            return None
        with open(path, encoding="utf-8") as f:
            return Series(f.read().splitlines())

    def rewritten(self, version, names):
        """The series' text with `version` and the patches `names` in that order. The patches that keep
        their order (the longest run of the old order that the new one keeps) stay on their lines; a
        new or moved one goes on the line after the patch before it in `names` (the first, before the
        first patch); a dropped one's line goes. Comments and blank lines stay where they were."""
        kept = set(longest_common_subsequence(self.patches, names))
        out = []
        for raw in self.lines:
            line = raw.strip()
            match = VERSION_LINE.match(line)
            if match:
                out.append(raw if match.group(1) == version else f"juce-version {version}")
            elif PATCH_NAME.match(line) and line not in kept:
                continue
            else:
                out.append(raw)
        if not any(VERSION_LINE.match(raw.strip()) for raw in out):
            out.insert(0, f"juce-version {version}")
        for i, name in enumerate(names):
            if name in kept:
                continue
            slots = [n for n, raw in enumerate(out) if PATCH_NAME.match(raw.strip())]
            if i > 0:
                at = next(n for n in slots if out[n].strip() == names[i - 1]) + 1
            elif slots:
                at = slots[0]
            else:
                at = len(out)
            out.insert(at, name)
        return "\n".join(out) + "\n"


def longest_common_subsequence(a, b):
    best = [[0] * (len(b) + 1) for _ in range(len(a) + 1)]
    for i in range(len(a) - 1, -1, -1):
        for j in range(len(b) - 1, -1, -1):
            best[i][j] = best[i + 1][j + 1] + 1 if a[i] == b[j] else max(best[i + 1][j], best[i][j + 1])
    common, i, j = [], 0, 0
    while i < len(a) and j < len(b):
        if a[i] == b[j]:
            common.append(a[i])
            i, j = i + 1, j + 1
        elif best[i + 1][j] >= best[i][j + 1]:
            i += 1
        else:
            j += 1
    return common


def juce_version(header_text):
    """JUCE's version from juce_core's standard header, as configure reads it (None if it has none)."""
    parts = dict(re.findall(r"^#define JUCE_(MAJOR_VERSION|MINOR_VERSION|BUILDNUMBER)[ \t]+([0-9]+)",
                            header_text, re.MULTILINE))
    if len(parts) != 3:
        return None
    return f"{parts['MAJOR_VERSION']}.{parts['MINOR_VERSION']}.{parts['BUILDNUMBER']}"


# --- what a patch applies to --------------------------------------------------------------------


def patch_target(name, text):
    """The file a patch changes, from its module's folder: the one on its `+++ b/` line."""
    new_names = re.findall(rb"^\+\+\+ .*$", text, re.MULTILINE)
    if len(new_names) != 1:
        raise Refusal(f"{name} changes {len(new_names)} files: a patch changes exactly one JUCE file")
    match = re.match(rb"^\+\+\+ b/([^\t ]+)", new_names[0])
    path = match.group(1).decode("utf-8", errors="replace") if match else ""
    if not path or path.startswith("/") or ".." in path.split("/"):
        raise Refusal(f"{name}: its +++ line names no b/<path> inside its module's folder")
    return path


class Layout:
    """JUCE's modules and the unity files in their folders, so that a patch's name finds its module:
    <module>-*.patch or <unity>-*.patch for a unity file <module>/<unity>.cpp."""

    def __init__(self, paths):
        self.modules = {p.split("/", 1)[0] for p in paths if "/" in p}
        self.unity = {}
        for p in paths:
            parts = p.split("/")
            if len(parts) == 2 and parts[1].endswith(".cpp"):
                self.unity.setdefault(parts[1][:-4], set()).add(parts[0])

    def module_of(self, name):
        prefix = name.split("-", 1)[0]
        if prefix in self.modules:
            return prefix
        owners = sorted(self.unity.get(prefix, ()))
        if len(owners) != 1:
            raise Refusal(f"{name}: JUCE has no module {prefix}, and {len(owners)} modules have a unity file "
                          f"{prefix}.cpp")
        return owners[0]


def check_order(changes):
    """Configure patches each unity file's copy apart, while the repository has one line of commits:
    they agree when a file's patches reach every unity file that the later ones reach. `changes`:
    (patch name, module, path from the module's folder), in order."""
    before = {}
    for name, module, path in changes:
        prefix = name.split("-", 1)[0]
        for other in before.get((module, path), []):
            other_prefix = other.split("-", 1)[0]
            if other_prefix not in (prefix, module):
                raise Refusal(f"{name} changes {module}/{path} after {other}, which configure applies to "
                              f"{other_prefix}.cpp only: each unity file gets its own copy of the file, so "
                              f"{name} would apply over {other} in one copy and without it in another. Put "
                              f"{name} before it, or make both patches of the same unity file")
        before.setdefault((module, path), []).append(name)


# --- applying and writing patches ---------------------------------------------------------------


_scratch = None


def scratch_folder():
    """A folder of this run's own, for the files patch and diff work on."""
    global _scratch
    if _scratch is None:
        _scratch = tempfile.TemporaryDirectory(prefix="juce-patch-series.")
    return _scratch.name


def apply_exactly(patch, path, old):
    """What `patch` (bytes of a patch file for `path`) makes of the file `old` when it applies as
    configure applies it: every hunk at its own lines with its whole context. None if it does not."""
    tree = os.path.join(scratch_folder(), "tree")
    shutil.rmtree(tree, ignore_errors=True)
    target = os.path.join(tree, path)
    os.makedirs(os.path.dirname(target))
    with open(target, "wb") as f:
        f.write(old)
    result = subprocess.run(PATCH_COMMAND, cwd=tree, env=TOOL_ENV, input=patch, capture_output=True)
    said = (result.stdout + result.stderr).decode(errors="replace").strip()
    if result.returncode != 0 or said != f"patching file {path}":
        return None
    with open(target, "rb") as f:
        return f.read()


def split_lines(data):
    """The lines of `data` as diff counts them: each with its newline, the last maybe without one."""
    parts = data.split(b"\n")
    last = parts.pop()
    return [p + b"\n" for p in parts] + ([last] if last else [])


class Change:
    """Lines old[o:o_end] made new[n:n_end], with `context` lines each side in its hunk."""

    def __init__(self, o, o_count, n, n_count):
        self.o, self.o_end, self.n, self.n_end = o, o + o_count, n, n + n_count
        self.context = CONTEXT_LINES


def changes_between(old, new):
    """The changes diff finds from `old` to `new`: `diff -u`'s own, its context left out."""
    paths = [os.path.join(scratch_folder(), "old"), os.path.join(scratch_folder(), "new")]
    for path, data in zip(paths, (old, new)):
        with open(path, "wb") as f:
            f.write(data)
    # diff keeps at least as many lines of a common start and end as it has context when it aligns
    # the files, so this edit script is the one `diff -u` writes with 3 lines of context.
    result = subprocess.run(["diff", "-U0", f"--horizon-lines={CONTEXT_LINES}", *paths], env=TOOL_ENV,
                            capture_output=True)
    if result.returncode not in (0, 1):
        raise Refusal(f"diff failed: {result.stderr.decode(errors='replace').strip()}")
    changes = []
    for header in re.findall(rb"^@@ -(\d+)(?:,(\d+))? \+(\d+)(?:,(\d+))? @@", result.stdout, re.MULTILINE):
        start_old, count_old, start_new, count_new = (int(x) if x else None for x in header)
        count_old = 1 if count_old is None else count_old
        count_new = 1 if count_new is None else count_new
        # An empty range is written as the line before it.
        changes.append(Change(start_old if count_old == 0 else start_old - 1, count_old,
                              start_new if count_new == 0 else start_new - 1, count_new))
    return changes


def patch_changes(patch):
    """The changes of a patch file in order, each as (lines taken, lines given, written without
    context: its hunk has no context lines at all)."""
    found = []
    lines = split_lines(patch)
    i = 0
    while i < len(lines):
        header = re.match(rb"^@@ -\d+(?:,(\d+))? \+\d+(?:,(\d+))? @@", lines[i])
        i += 1
        if not header:
            continue
        left_old = 1 if header.group(1) is None else int(header.group(1))
        left_new = 1 if header.group(2) is None else int(header.group(2))
        changes, has_context, last, between = [], False, None, True
        while i < len(lines) and (left_old > 0 or left_new > 0 or lines[i].startswith(b"\\")):
            kind, text = lines[i][:1], lines[i][1:]
            i += 1
            if kind == b"\\":
                if last:
                    last[-1] = last[-1].rstrip(b"\n")
                continue
            if kind == b" ":
                has_context, last, between = True, None, True
                left_old, left_new = left_old - 1, left_new - 1
                continue
            if kind not in (b"-", b"+"):
                break
            if between:
                changes.append(([], []))
                between = False
            last = changes[-1][0 if kind == b"-" else 1]
            last.append(text)
            if kind == b"-":
                left_old -= 1
            else:
                left_new -= 1
        found += [(tuple(taken), tuple(given), not has_context) for taken, given in changes]
    return found


def unified_diff(path, old, new, previous=None):
    """`diff -u --label a/<path> --label b/<path>` of `old` and `new`, except that a change the
    `previous` patch wrote in a hunk without context is written so again, where it can stand alone.
    Returns (the patch, or None when nothing changed; how many such changes now have context)."""
    a, b = split_lines(old), split_lines(new)
    changes = changes_between(old, new)
    if not changes:
        return None, 0

    # The same change may be made at several places: the previous patch's k-th one of them is the
    # k-th one here, when both make it as often.
    def key(change):
        return tuple(a[change.o:change.o_end]), tuple(b[change.n:change.n_end])

    shaped = {}
    for taken, given, bare in patch_changes(previous) if previous else []:
        shaped.setdefault((taken, given), []).append(bare)
    lost = 0
    places = {}
    for change in changes:
        places.setdefault(key(change), []).append(change)
    for change_key, bare in shaped.items():
        here = places.get(change_key, [])
        if len(here) != len(bare):
            lost += sum(bare)
            continue
        for change, without in zip(here, bare):
            if without:
                change.context = 0
    # A change without context next to another's context would make a hunk with more context on one
    # side than the other, which patch takes for the start or end of the file: it gets context too.
    for i, change in enumerate(changes):
        if change.context == 0:
            before = changes[i - 1] if i > 0 else None
            after = changes[i + 1] if i + 1 < len(changes) else None
            if (before and change.o - before.o_end <= before.context) or (
                    after and after.o - change.o_end <= after.context):
                change.context = CONTEXT_LINES
                lost += 1

    # diff joins two changes into one hunk when their contexts would meet.
    hunks = []
    for change in changes:
        if hunks and change.o - hunks[-1][-1].o_end <= hunks[-1][-1].context + change.context:
            hunks[-1].append(change)
        else:
            hunks.append([change])

    def line(mark, text):
        return mark + text + (b"" if text.endswith(b"\n") else b"\n\\ No newline at end of file\n")

    def line_range(start, end):
        if end == start:
            return f"{start},0"
        return f"{start + 1}" if end == start + 1 else f"{start + 1},{end - start}"

    out = [f"--- a/{path}\n+++ b/{path}\n".encode()]
    for hunk in hunks:
        first, last = hunk[0], hunk[-1]
        lead = min(first.context, first.o)
        trail = min(last.context, len(a) - last.o_end)
        out.append(f"@@ -{line_range(first.o - lead, last.o_end + trail)} "
                   f"+{line_range(first.n - lead, last.n_end + trail)} @@\n".encode())
        at = first.o - lead
        for change in hunk:
            out += [line(b" ", text) for text in a[at:change.o]]
            out += [line(b"-", text) for text in a[change.o:change.o_end]]
            out += [line(b"+", text) for text in b[change.n:change.n_end]]
            at = change.o_end
        out += [line(b" ", text) for text in a[at:last.o_end + trail]]
    return b"".join(out), lost


# --- git ----------------------------------------------------------------------------------------


def git(repo, *args, data=None):
    # --git-dir: a folder that is no repository never reaches the repository around it.
    result = subprocess.run(["git", "--git-dir", os.path.join(repo, ".git"), "-C", repo, *args], input=data,
                            capture_output=True)
    if result.returncode != 0:
        raise Refusal(f"git {args[0]}: {result.stderr.decode(errors='replace').strip()}")
    return result.stdout


def git_succeeds(repo, *args):
    return subprocess.run(["git", "--git-dir", os.path.join(repo, ".git"), "-C", repo, *args],
                          capture_output=True).returncode == 0


def git_text(repo, *args):
    return git(repo, *args).decode("utf-8").strip()


def read_blobs(repo, names):
    """The blobs `names` ("<commit>:<path>") name, read by one git process."""
    output = git(repo, "cat-file", "--batch", data="".join(n + "\n" for n in names).encode())
    blobs, at = [], 0
    for name in names:
        end = output.index(b"\n", at)
        header = output[at:end].split()
        if len(header) != 3 or header[1] != b"blob":
            raise Refusal(f"{name} is no file")
        size = int(header[2])
        blobs.append(output[end + 1:end + 1 + size])
        at = end + 1 + size + 1
    return blobs


class FastImport:
    """Commits written as one stream for `git fast-import`: one process for JUCE's files and every patch."""

    def __init__(self, repo):
        self.repo = repo
        self.ident = git_text(repo, "var", "GIT_COMMITTER_IDENT").encode()
        self.stream = []

    def commit(self, branch, message, files, parent=None, replace_all=False, mark=None):
        """`files`: {path: (mode, data)}. `parent`: a commit, or ":<mark>" of one in this stream."""
        message = message.encode()
        self.stream.append(b"commit refs/heads/%s\n" % branch.encode())
        if mark:
            self.stream.append(b"mark :%d\n" % mark)
        self.stream.append(b"committer %s\ndata %d\n%s\n" % (self.ident, len(message), message))
        if parent:
            self.stream.append(b"from %s\n" % parent.encode())
        if replace_all:
            self.stream.append(b"deleteall\n")
        for path, (mode, data) in sorted(files.items()):
            if path.startswith('"') or "\n" in path:
                raise Refusal(f"JUCE has a file named {path!r}, which this tool does not take")
            self.stream.append(b"M %s inline %s\ndata %d\n%s\n" % (mode.encode(), path.encode(), len(data), data))
        self.stream.append(b"\n")

    def run(self):
        # Least compression: a scratch repository's size does not matter, its making's time does.
        git(self.repo, "-c", "pack.compression=1", "fast-import", "--quiet", data=b"".join(self.stream))
        self.stream = []


def modules_folder(path):
    """JUCE's modules folder: `path`, or the one in `path`."""
    for candidate in (path, os.path.join(path, "modules")):
        if os.path.isfile(os.path.join(candidate, "juce_core", "juce_core.cpp")):
            return os.path.abspath(candidate)
    raise Refusal(f"{path} holds no JUCE modules (no juce_core/juce_core.cpp in it or in its modules folder)")


def read_juce(modules):
    """JUCE's modules as the repository holds them, {path: (mode, data)}: every file with no NUL byte
    has its CR characters removed, as configure's copies of the files it patches have. And its version."""
    files = {}
    for root, dirs, names in os.walk(modules):
        dirs[:] = [d for d in dirs if d != ".git"]
        for name in dirs + names:
            source = os.path.join(root, name)
            path = os.path.relpath(source, modules).replace(os.sep, "/")
            if os.path.islink(source):
                files[path] = ("120000", os.fsencode(os.readlink(source)))
            elif name in names:
                with open(source, "rb") as f:
                    data = f.read()
                if b"\0" not in data:
                    data = data.replace(b"\r", b"")
                files[path] = ("100755" if os.access(source, os.X_OK) else "100644", data)
    version = juce_version(files.get(STANDARD_HEADER, ("", b""))[1].decode("utf-8", errors="replace"))
    if version is None:
        raise Refusal(f"{modules}/{STANDARD_HEADER} names no JUCE version")
    return files, version


def juce_message(version, modules):
    return (f"JUCE {version}\n\nThe modules folder {modules}, with the CR characters of every file with no NUL byte "
            "removed.")


def tag_base(repo, version):
    if not git_succeeds(repo, "rev-parse", "-q", "--verify", f"refs/tags/juce-{version}"):
        git(repo, "tag", f"juce-{version}", BASE_BRANCH)


def configure_repository(repo):
    git(repo, "config", "core.autocrlf", "false")
    # Commits need a name; a maintainer's own is used when git has one.
    if not git_succeeds(repo, "config", "user.email"):
        git(repo, "config", "user.email", "juce-patches@localhost")
    if not git_succeeds(repo, "config", "user.name"):
        git(repo, "config", "user.name", "JUCE patch series")


# --- the commands -------------------------------------------------------------------------------


def command_import(args):
    modules = modules_folder(args.juce)
    series = Series.read(args.patches)
    if series is None:
        raise Refusal(f"{args.patches}/series is missing")
    if not series.version:
        raise Refusal(f"{args.patches}/series names no JUCE version")
    for name in series.patches:
        if not os.path.isfile(os.path.join(args.patches, name)):
            raise Refusal(f"the series lists {name}, which is not in {args.patches}")
    files, version = read_juce(modules)
    if version != series.version:
        raise Refusal(f"the JUCE in {modules} is version {version}; the series is written for {series.version}. "
                      "Import the series on its own JUCE, then bring the new one in with new-base")
    repo = os.path.abspath(args.scratch)
    if os.path.exists(repo) and os.listdir(repo):
        raise Refusal(f"{repo} is not empty: import makes a new repository")

    # Every patch applies before anything is written.
    base_files = dict(files)
    layout = Layout(files)
    changes, commits = [], []
    for name in series.patches:
        with open(os.path.join(args.patches, name), "rb") as f:
            text = f.read()
        module = layout.module_of(name)
        path = patch_target(name, text)
        changes.append((name, module, path))
        check_order(changes)
        full = f"{module}/{path}"
        if full not in files:
            raise Refusal(f"{name} changes {full}, which JUCE {version} does not have")
        mode, data = files[full]
        patched = apply_exactly(text, path, data)
        if patched is None:
            raise Refusal(f"{name} does not apply exactly to {full} as the patches before it leave it (every hunk "
                          "at its own lines with its whole context, as configure applies it)")
        files[full] = (mode, patched)
        commits.append((name, {full: (mode, patched)}))

    os.makedirs(repo, exist_ok=True)
    subprocess.run(["git", "init", "-q", repo], check=True)
    configure_repository(repo)
    stream = FastImport(repo)
    stream.commit(BASE_BRANCH, juce_message(version, modules), base_files, mark=1)
    parent = ":1"
    for name, changed in commits:
        stream.commit(PATCH_BRANCH, name, changed, parent=parent)
        parent = None
    stream.run()
    tag_base(repo, version)
    git(repo, "checkout", "-q", PATCH_BRANCH)
    print(f"{repo}: JUCE {version} on {BASE_BRANCH}, {len(commits)} patches over it on {PATCH_BRANCH}")


def command_new_base(args):
    repo = os.path.abspath(args.scratch)
    modules = modules_folder(args.juce)
    parent = git_text(repo, "rev-parse", "--verify", f"refs/heads/{BASE_BRANCH}")
    files, version = read_juce(modules)
    stream = FastImport(repo)
    stream.commit(BASE_BRANCH, juce_message(version, modules), files, parent=parent, replace_all=True)
    stream.run()
    tag_base(repo, version)
    print(f"{BASE_BRANCH} is JUCE {version}: now git -C {repo} rebase {BASE_BRANCH} {PATCH_BRANCH}, mend each patch "
          "that stops it, then export")


def branch_commits(repo, base, head):
    """(commit, subject, [(status, path)]) of each commit from `base` to `head`, oldest first."""
    output = git(repo, "log", "-z", "--reverse", "--no-renames", "--name-status", "--format=%x01%H %s",
                 f"{base}..{head}").decode("utf-8")
    commits = []
    for record in output.split("\x01")[1:]:
        header, _, rest = record.partition("\0")
        commit, _, subject = header.partition(" ")
        fields = [f for f in rest.lstrip("\n").split("\0") if f]
        commits.append((commit, subject, list(zip(fields[0::2], fields[1::2]))))
    return commits


def command_export(args):
    repo = os.path.abspath(args.scratch)
    for state in ("rebase-merge", "rebase-apply", "MERGE_HEAD", "CHERRY_PICK_HEAD"):
        if os.path.exists(os.path.join(repo, git_text(repo, "rev-parse", "--git-path", state))):
            raise Refusal(f"{repo} is in the middle of a rebase, merge or pick: finish it first")
    base = git_text(repo, "rev-parse", "--verify", f"refs/heads/{BASE_BRANCH}")
    head = git_text(repo, "rev-parse", "--verify", f"refs/heads/{PATCH_BRANCH}")
    if not git_succeeds(repo, "merge-base", "--is-ancestor", base, head):
        raise Refusal(f"{PATCH_BRANCH} is not over {BASE_BRANCH}: git -C {repo} rebase {BASE_BRANCH} {PATCH_BRANCH}")
    if git_text(repo, "rev-list", "--min-parents=2", f"{base}..{head}"):
        raise Refusal(f"{BASE_BRANCH}..{PATCH_BRANCH} has a merge: the series is one line of commits")
    version = juce_version(git(repo, "show", f"{base}:{STANDARD_HEADER}").decode("utf-8", errors="replace"))
    if version is None:
        raise Refusal(f"the JUCE on {BASE_BRANCH} names no version in {STANDARD_HEADER}")
    layout = Layout(git(repo, "ls-tree", "-r", "--name-only", base).decode("utf-8").splitlines())

    names, changes, reads = [], [], []
    for commit, name, touched in branch_commits(repo, base, head):
        what = f"commit {commit[:12]} ({name})"
        if not PATCH_NAME.match(name):
            raise Refusal(f"{what}: a commit's subject is its patch file's name, <unity file or module>-<what>.patch")
        if name in names:
            raise Refusal(f"two commits are named {name}")
        if len(touched) != 1 or touched[0][0] != "M":
            files = ", ".join(path for _, path in touched)
            raise Refusal(f"{what} must change one file of JUCE and only change it; it touches {files or 'nothing'}")
        module = layout.module_of(name)
        full = touched[0][1]
        if not full.startswith(module + "/"):
            raise Refusal(f"{what} changes {full}, outside the module {module} its name says")
        names.append(name)
        changes.append((name, module, full[len(module) + 1:]))
        check_order(changes)
        reads += [f"{commit}^:{full}", f"{commit}:{full}"]
    blobs = read_blobs(repo, reads)

    patches = {}
    for (name, module, path), old, new in zip(changes, blobs[0::2], blobs[1::2]):
        if b"\0" in old or b"\0" in new:
            raise Refusal(f"{name} changes {module}/{path}, which is not text")
        previous = None
        if os.path.isfile(os.path.join(args.patches, name)):
            with open(os.path.join(args.patches, name), "rb") as f:
                previous = f.read()
        # The maintainer's own writing of a patch (a hunk without context, a description) stays while
        # it makes the same change, exactly.
        if previous is not None and apply_exactly(previous, path, old) == new:
            patches[name] = previous
            continue
        text, lost = unified_diff(path, old, new, previous)
        if text is None:
            raise Refusal(f"{name} changes nothing in {module}/{path}")
        if apply_exactly(text, path, old) != new:
            raise Refusal(f"the patch written for {name} does not make its change to {module}/{path}")
        if lost:
            print(f"{name}: {lost} change(s) its file wrote in a hunk without context now have context: look at them "
                  "(README.md, \"Adding a patch\")")
        patches[name] = text

    os.makedirs(args.patches, exist_ok=True)
    series = Series.read(args.patches) or Series([])
    for name in names:
        target = os.path.join(args.patches, name)
        if os.path.isfile(target):
            with open(target, "rb") as f:
                if f.read() == patches[name]:
                    continue
        with open(target, "wb") as f:
            f.write(patches[name])
        print(f"written: {name}")
    for name in sorted(os.listdir(args.patches)):
        if name.endswith(".patch") and name not in names:
            os.remove(os.path.join(args.patches, name))
            print(f"removed: {name}")
    text = series.rewritten(version, names)
    series_path = os.path.join(args.patches, "series")
    if not os.path.isfile(series_path) or open(series_path, encoding="utf-8").read() != text:
        with open(series_path, "w", encoding="utf-8") as f:
            f.write(text)
        print("written: series")
    readme = os.path.join(args.patches, "README.md")
    if os.path.isfile(readme):
        with open(readme, encoding="utf-8") as f:
            sections = set(re.findall(r"^### (\S+\.patch)$", f.read(), re.MULTILINE))
        for name in names:
            if name not in sections:
                print(f"README.md has no section for {name}")
        for name in sorted(sections - set(names)):
            print(f"README.md still has a section for {name}, which the series no longer has")
    print(f"{args.patches}: JUCE {version}, {len(names)} patches")


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n", 1)[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter,
                                     epilog=__doc__.split("\n\n", 1)[1])
    commands = parser.add_subparsers(dest="command", required=True)
    for name in ("import", "new-base", "export"):
        sub = commands.add_parser(name)
        if name != "export":
            sub.add_argument("--juce", default=DEFAULT_JUCE, required=name == "new-base",
                             help="JUCE's modules folder, or the folder holding it")
        if name != "new-base":
            sub.add_argument("--patches", default=DEFAULT_PATCHES, help="the series' folder")
        sub.add_argument("scratch", help="the scratch repository")
    args = parser.parse_args(argv)
    try:
        {"import": command_import, "new-base": command_new_base, "export": command_export}[args.command](args)
    except Refusal as refusal:
        print(f"juce-patch-series: {refusal}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
