#!/usr/bin/env python3
"""Fails when a function compiled from the lines a patch changed in a JUCE header is defined by an
object file the patched copy does not reach.

A patch of a header (cmake/juce-patches/README.md, "A header the module's header includes")
changes only what the unity files given the patched copy compile: every other file still includes
JUCE's header. An inline function whose code the patch changed, defined there too, would be two
definitions of one function; the linker keeps one of them, and which one is its choice.

For each header in <build>/juce-patched/<unity>/ that differs from JUCE's (line endings aside),
the lines it changed are those that differ from JUCE's file. Each global function of the unity
file's object whose code comes from one of those lines (its own or a function inlined into it, as
the object's line table says) may be defined only by the objects of unity files given the same
copy, and by objects whose code comes from that copy too (a test that includes the patched file).
The build must keep line tables (-g or -g1).

Usage: check-patched-headers.py BUILD_DIR [JUCE_MODULES_DIR]
(JUCE_MODULES_DIR defaults to the build's JUCE_MODULES_DIR cache entry)
"""
import difflib
import glob
import hashlib
import os
import re
import subprocess
import sys

PATCHED = "juce-patched"
SYMBOL_LINE = re.compile(r"^[0-9a-f]+ <(.+)>:$")
LOCATION_LINE = re.compile(r"^; (\S+):(\d+)(?: \(discriminator \d+\))?$")
GLOBAL_TYPES = set("TWVu")


def read_lf(path):
    with open(path, "rb") as f:
        return f.read().replace(b"\r", b"").decode("utf-8", "surrogateescape").split("\n")


def modules_dir_of(build):
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        for line in f:
            if line.startswith("JUCE_MODULES_DIR:"):
                return line.split("=", 1)[1].strip()
    sys.exit("%s: no JUCE_MODULES_DIR in CMakeCache.txt; name the modules folder" % build)


def changed_lines(original, patched):
    """1-based lines of the patched text that differ from the original; a deletion marks the lines
    either side of it."""
    lines = set()
    for tag, _i1, _i2, j1, j2 in difflib.SequenceMatcher(None, original, patched, autojunk=False).get_opcodes():
        if tag in ("replace", "insert"):
            lines.update(range(j1 + 1, j2 + 1))
        elif tag == "delete":
            lines.update((j1, j1 + 1))
    return lines


def patched_headers(build, modules):
    """{(unity, path): (module, changed lines, text digest)} for each header a patch changed."""
    found = {}
    for unity_dir in sorted(glob.glob(os.path.join(build, PATCHED, "*"))):
        unity = os.path.basename(unity_dir)
        module_units = glob.glob(os.path.join(modules, "*", unity + ".cpp"))
        if not module_units:
            continue
        module = os.path.basename(os.path.dirname(module_units[0]))
        for folder, _dirs, files in os.walk(unity_dir):
            for name in files:
                if not name.endswith((".h", ".hpp")):
                    continue
                copy = os.path.join(folder, name)
                path = os.path.relpath(copy, unity_dir)
                original = os.path.join(modules, module, path)
                if not os.path.exists(original):
                    continue
                patched = read_lf(copy)
                lines = changed_lines(read_lf(original), patched)
                if lines:
                    digest = hashlib.sha256("\n".join(patched).encode("utf-8", "surrogateescape")).hexdigest()
                    found[(unity, path)] = (module, lines, digest)
    return found


def unity_objects(objects, unity):
    suffix = os.sep + os.path.join(PATCHED, unity, unity + ".cpp.o")
    return [o for o in objects if o.endswith(suffix)]


_listings = {}


def code_locations(obj):
    """[(symbol, file, line)] for the code of obj, as its line table says (llvm-objdump: binutils'
    objdump names the wrong file for GCC's DWARF 5 line tables)."""
    if obj not in _listings:
        listing = subprocess.run(["llvm-objdump", "-d", "-l", "--no-show-raw-insn", obj], check=True,
                                 capture_output=True, text=True, errors="surrogateescape").stdout
        locations, symbol = [], None
        for line in listing.split("\n"):
            m = SYMBOL_LINE.match(line)
            if m:
                symbol = m.group(1)
                continue
            m = LOCATION_LINE.match(line)
            if m:
                locations.append((symbol, os.path.normpath(m.group(1)), int(m.group(2))))
        _listings[obj] = locations
    return _listings[obj]


def copy_tail(unity, path):
    # The line table may name the copy from another build folder (a compiler cache's hit): match
    # its path from the patched folder on.
    return "/" + "/".join((PATCHED, unity, path))


def functions_from_lines(obj, unity, path, lines):
    """Global symbols of obj whose code comes from the given lines of the patched copy, and whether
    the object's line table names the copy at all."""
    tail = copy_tail(unity, path)
    found, seen = set(), False
    for symbol, file, line in code_locations(obj):
        if file.endswith(tail):
            seen = True
            if symbol is not None and line in lines:
                found.add(symbol)
    defined = defined_globals([obj]).get(obj, set())
    return found & defined, seen


def objects_naming(objects, name):
    """The objects whose bytes hold a file's name (its line table names it): those that may compile
    it, found without disassembling every object."""
    wanted = name.encode("utf-8", "surrogateescape")
    found = []
    for obj in objects:
        with open(obj, "rb") as f:
            if wanted in f.read():
                found.append(obj)
    return found


def has_line_table(obj):
    """Whether obj was compiled with line tables at all."""
    sections = subprocess.run(["llvm-objdump", "--section-headers", obj], check=True, capture_output=True, text=True,
                              errors="surrogateescape").stdout
    return re.search(r"\s\.debug_line\s", sections) is not None


def compiles_copy(obj, unities, path):
    """Whether obj's code comes from one of these unity files' copies of path (a test that includes
    the patched copy itself)."""
    tails = [copy_tail(u, path) for u in unities]
    return any(file.endswith(tuple(tails)) for _symbol, file, _line in code_locations(obj))


def defined_globals(objects):
    """{object: set of global symbols it defines}"""
    result = {o: set() for o in objects}
    for start in range(0, len(objects), 200):
        batch = objects[start:start + 200]
        out = subprocess.run(["nm", "-A", "-P", "--defined-only"] + batch, check=True, capture_output=True,
                             text=True, errors="surrogateescape").stdout
        for line in out.split("\n"):
            # "<object>: <symbol> <type> [<value> <size>]"
            head, sep, rest = line.partition(": ")
            if not sep:
                continue
            fields = rest.split()
            if len(fields) >= 2 and fields[1] in GLOBAL_TYPES:
                result.setdefault(head, set()).add(fields[0])
    return result


def demangle(symbols):
    out = subprocess.run(["c++filt"], input="\n".join(symbols), check=True, capture_output=True, text=True).stdout
    return out.split("\n")


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = os.path.abspath(sys.argv[1])
    modules = sys.argv[2] if len(sys.argv) > 2 else modules_dir_of(build)
    headers = patched_headers(build, modules)
    objects = sorted(glob.glob(os.path.join(build, "**", "*.o"), recursive=True))
    problems, checked = [], 0
    others = None

    for (unity, path), (module, lines, digest) in sorted(headers.items()):
        # Unity files of the same module given the same copy compile the same functions.
        sharing = [u for (u, p), (m, _l, d) in headers.items() if p == path and m == module and d == digest]
        own = unity_objects(objects, unity)
        if not own:
            problems.append("%s/%s: %s is patched, but no object of %s.cpp was built" % (PATCHED, unity, path, unity))
            continue
        allowed = set(o for u in sharing for o in unity_objects(objects, u))
        changed = set()
        compiled = False
        for obj in own:
            symbols, seen = functions_from_lines(obj, unity, path, lines)
            if not seen and not has_line_table(obj):
                problems.append("%s: no line information for %s/%s/%s; build with debug information"
                                % (obj, PATCHED, unity, path))
            compiled |= seen
            changed |= symbols
        if not compiled:
            # A unity file given copies of a module's files for other code's sake (ours, written
            # against the patched headers) may not compile every one of them itself: the objects
            # that do compile the copy say what the patch changed.
            for obj in objects_naming(objects, os.path.basename(path)):
                if obj not in allowed and compiles_copy(obj, sharing, path):
                    allowed.add(obj)
                    changed |= functions_from_lines(obj, unity, path, lines)[0]
        checked += len(changed)
        if not changed:
            continue
        if others is None:
            others = defined_globals(objects)
        for obj in objects:
            if obj in allowed:
                continue
            clash = sorted(changed & others.get(obj, set()))
            if clash and compiles_copy(obj, sharing, path):
                continue
            for name, readable in zip(clash, demangle(clash)):
                problems.append("%s defines %s, which %s changes in %s.cpp's copy (%s)"
                                % (os.path.relpath(obj, build), readable, path, unity, name))

    for p in problems:
        print(p)
    if problems:
        return 1
    print("patched headers: %d of them; the %d functions they change are defined only where the copy is compiled"
          % (len(headers), checked))
    return 0


if __name__ == "__main__":
    sys.exit(main())
