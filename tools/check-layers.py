#!/usr/bin/env python3
"""The tree's structure checks; fails naming the file at fault.

- Includes read downward (layers.txt), are written from the tree's root in quotes ("shell/X.h",
  never "../shell/X.h", "engine/../shell/X.h" or <shell/X.h>), and only tests/ includes tests/.
  An include must name its file on its own line: #include MACRO (and a path on a continued line)
  and #include_next are refused, since the check could not tell which file they read.
- layers.txt agrees with the CMake link lines: a folder's targets link only project libraries its
  row allows, and a row names no folder that the folder neither includes nor links.
- ARCHITECTURE.md names only files, folders and classes that exist.
- The patches over JUCE (cmake/juce-patches/*.patch) add no include of a project folder: JUCE
  would then read our headers, an edge the include check above cannot see. What a patched JUCE file
  needs of ours it is handed through a hook it declares. The include
  forms refused in sources (a macro, a path on a continued line, #include_next) are refused in a
  patch's added lines too: they could name a project header unseen.

Usage: check-layers.py [ROOT]   (ROOT defaults to the tree this script is in)
"""
import glob
import os
import re
import sys

SOURCE_EXTENSIONS = (".h", ".hpp", ".cpp", ".c", ".inc")
DIRECTIVE = re.compile(r"^\s*#\s*(include_next|include)\b\s*(.*)")
INCLUDE_PATH = re.compile(r'([<"])([^">]+)[">]')


def read_layers(root, problems):
    """The rows of layers.txt: (allowed folders per folder, folders in order)."""
    allowed, order = {}, []
    with open(os.path.join(root, "layers.txt")) as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            name, _, deps = line.partition(":")
            name = name.strip()
            for d in deps.split():
                if d not in allowed:
                    problems.append(f"layers.txt: {name} names {d}, which is not listed above it")
            allowed[name] = set(deps.split()) | {name}
            order.append(name)
    return allowed, order


def source_files(root, top):
    for dirpath, dirnames, files in os.walk(os.path.join(root, top)):
        dirnames.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_EXTENSIONS):
                yield os.path.join(dirpath, name)


def named_include(directive_match, where, problems):
    """The path match of an include that names its file on its line; None (a problem reported) for
    #include_next and for an include whose file the check cannot tell (a macro, a continued line)."""
    directive, rest = directive_match.group(1), directive_match.group(2).strip()
    if directive == "include_next":
        problems.append(f"{where}: #include_next {rest}; name the file from the tree's root with #include")
        return None
    m = INCLUDE_PATH.match(rest)
    if not m:
        problems.append(f"{where}: #include {rest} names no file on its line; write the path in quotes")
    return m


def check_includes(root, allowed, order, problems):
    """Checks every include of the listed folders and of tests/; returns the project folders each
    folder's sources include."""
    project = set(allowed) | {"tests"}
    included = {top: set() for top in order}
    for top in order + ["tests"]:
        for path in source_files(root, top):
            rel = os.path.relpath(path, root)
            with open(path, errors="replace") as f:
                for n, line in enumerate(f, 1):
                    d = DIRECTIVE.match(line)
                    if not d:
                        continue
                    where = f"{rel}:{n}"
                    m = named_include(d, where, problems)
                    if not m:
                        continue
                    bracket, target = m.groups()
                    first = target.split("/", 1)[0]
                    # Any . or .. (leading, or climbing out and back in) hides which folder is read.
                    if any(part in (".", "..") for part in target.split("/")):
                        problems.append(f'{where}: relative include "{target}"; write it from the tree\'s root')
                        continue
                    if "/" not in target or first not in project:
                        continue
                    if bracket == "<":
                        problems.append(f'{where}: <{target}> names a project folder; write "{target}"')
                    if first == "tests" and top != "tests":
                        problems.append(f"{where}: only tests/ may include tests/")
                    elif top != "tests":
                        included[top].add(first)
                        if first not in allowed[top]:
                            problems.append(f"{where}: {top} may not include {first}/")
    return included


def check_juce_patches(root, allowed, problems):
    """No line a JUCE patch adds includes a file of a project folder, or a file it does not name."""
    project = set(allowed) | {"tests"}
    for path in sorted(glob.glob(os.path.join(root, "cmake", "juce-patches", "*.patch"))):
        rel = os.path.relpath(path, root)
        with open(path, errors="replace") as f:
            for n, line in enumerate(f, 1):
                if not line.startswith("+") or line.startswith("+++ "):
                    continue
                d = DIRECTIVE.match(line[1:])
                if not d:
                    continue
                m = named_include(d, f"{rel}:{n}", problems)
                if not m:
                    continue
                # Relative steps first ("../../plugin/X.h" reaches the tree as surely as "plugin/X.h").
                parts = [p for p in m.group(2).split("/") if p not in (".", "..")]
                if len(parts) > 1 and parts[0] in project:
                    problems.append(f"{rel}:{n}: JUCE would include {m.group(2)}; give the patched file a hook "
                                    "that a plug-in module registers instead")


def cmake_commands(text):
    """(name, arguments) of each command in a CMake file; comments dropped, quotes removed,
    nested parentheses kept inside their argument."""
    commands, i, n = [], 0, len(text)
    head = re.compile(r"([A-Za-z_][A-Za-z0-9_]*)\s*\(")
    while i < n:
        c = text[i]
        if c == "#":
            if text.startswith("#[[", i):
                end = text.find("]]", i)
                i = n if end < 0 else end + 2
            else:
                end = text.find("\n", i)
                i = n if end < 0 else end + 1
            continue
        m = head.match(text, i)
        if not m or (i > 0 and (text[i - 1].isalnum() or text[i - 1] == "_")):
            i += 1
            continue
        i = m.end()
        args, token, depth = [], "", 1
        while i < n and depth > 0:
            c = text[i]
            if c == '"':
                end = i + 1
                while end < n and text[end] != '"':
                    end += 2 if text[end] == "\\" else 1
                token += text[i + 1 : end]
                i = end + 1
                continue
            if c == "#" and depth == 1 and not token:
                end = text.find("\n", i)
                i = n if end < 0 else end + 1
                continue
            if c == "(":
                depth += 1
            elif c == ")":
                depth -= 1
                if depth == 0:
                    break
            if c.isspace() and depth == 1:
                if token:
                    args.append(token)
                token = ""
            else:
                token += c
            i += 1
        if token:
            args.append(token)
        commands.append((m.group(1).lower(), args))
        i += 1
    return commands


def cmake_files(root, top):
    for dirpath, dirnames, files in os.walk(os.path.join(root, top)):
        dirnames.sort()
        for name in sorted(files):
            if name == "CMakeLists.txt" or name.endswith(".cmake"):
                yield os.path.join(dirpath, name)


LINK_KEYWORDS = {"PUBLIC", "PRIVATE", "INTERFACE", "LINK_PUBLIC", "LINK_PRIVATE", "LINK_INTERFACE_LIBRARIES",
                 "debug", "optimized", "general"}
LIBRARY_SECTIONS = {"SOURCES", "DEPENDS", "PRIVATE_DEPENDS"}


def read_cmake_links(root, order):
    """(folder of each target, target names each folder's CMake files link)."""
    owner, links = {}, {}
    for top in order + ["tests", "cmake"]:
        links[top] = set()
        for path in cmake_files(root, top):
            with open(path, errors="replace") as f:
                commands = cmake_commands(f.read())
            for name, args in commands:
                if not args:
                    continue
                if name in ("add_library", "add_executable", "orrinvale_library") and "$" not in args[0]:
                    owner[args[0]] = top
                if name == "orrinvale_library":
                    section = None
                    for a in args[1:]:
                        if a in LIBRARY_SECTIONS:
                            section = a
                        elif section in ("DEPENDS", "PRIVATE_DEPENDS"):
                            links[top].add(a)
                elif name == "orrinvale_add_plugin" and "PROCESSOR_TARGET" in args[:-1]:
                    links[top].add(args[args.index("PROCESSOR_TARGET") + 1])
                elif name == "target_link_libraries":
                    links[top].update(a for a in args[1:] if a not in LINK_KEYWORDS and not a.startswith(("-", "$")))
    return owner, links


def check_links(root, allowed, order, included, problems):
    owner, links = read_cmake_links(root, order)
    deps = {}
    for top in order:
        if os.path.isfile(os.path.join(root, top, "CMakeLists.txt")) and any(source_files(root, top)):
            if not any(folder == top for folder in owner.values()):
                problems.append(f"{top}/: no library or executable found in its CMake files")
        deps[top] = set()
        for target in sorted(links[top]):
            folder = owner.get(target)
            if folder is None or folder in (top, "cmake"):
                continue  # the folder's own targets, JUCE, and libraries from outside the tree
            if folder == "tests":
                problems.append(f"{top}/: links {target}, a library of tests/")
                continue
            deps[top].add(folder)
            if folder not in allowed[top]:
                problems.append(f"{top}/: links {target} ({folder}/), which layers.txt does not let {top} use")

    def reachable(top, seen):
        for d in deps.get(top, ()):
            if d not in seen:
                seen.add(d)
                reachable(d, seen)
        return seen

    for top in order:
        linked = reachable(top, set())
        for d in sorted(allowed[top] - {top}):
            if d not in linked and d not in included.get(top, ()):
                problems.append(f"layers.txt: {top} names {d}, which {top}/ neither includes nor links")


def declared_names(root, folders):
    """Every word of the sources, and the names declared as a class, struct, enum, namespace or alias."""
    words, declared = set(), set()
    declaration = re.compile(r"\b(?:class|struct|enum(?:\s+class)?|union|namespace|using)\s+([A-Za-z_][\w:]*)")
    for top in folders:
        for path in source_files(root, top):
            with open(path, errors="replace") as f:
                text = f.read()
            words.update(re.findall(r"[A-Za-z_]\w*", text))
            for name in declaration.findall(text):
                declared.update(name.split("::"))
    return words, declared


def code_of(text):
    """The text without comments and string or character literals, each replaced by a space."""
    return re.sub(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', " ", text, flags=re.S)


def scopes_of(root, folders):
    """For every class, struct, union, enum or namespace name: the code of each of its bodies (out of
    comments and literals) and the names of the bases it lists. A scope's members are what its
    bodies declare, what its code defines out of line as `Scope::member`, and its bases' members."""
    bodies, bases, qualified = {}, {}, set()
    head = re.compile(r"\b(class|struct|union|enum(?:\s+class)?|namespace)\s+(?:\[\[[^\]]*\]\]\s*)?([A-Za-z_]\w*)"
                      r"(?:\s+final)?\s*(:[^;{()]*)?\{")
    for top in folders:
        for path in source_files(root, top):
            with open(path, errors="replace") as f:
                code = code_of(f.read())
            qualified.update(re.findall(r"\b([A-Za-z_]\w*)\s*::\s*~?([A-Za-z_]\w*)", code))
            for m in head.finditer(code):
                depth, i = 1, m.end()
                while i < len(code) and depth > 0:
                    depth += {"{": 1, "}": -1}.get(code[i], 0)
                    i += 1
                name = m.group(2)
                bodies.setdefault(name, []).append(code[m.end():i])
                if m.group(3):
                    bases.setdefault(name, set()).update(
                        b.split("::")[-1] for b in re.findall(r"([A-Za-z_][\w:]*)\s*(?:<[^>]*>)?\s*(?:,|$)", m.group(3).strip()))
    return bodies, bases, qualified


def is_member(scope, member, scopes, seen=None):
    bodies, bases, qualified = scopes
    seen = seen or set()
    if scope in seen:
        return False
    seen.add(scope)
    if (scope, member) in qualified:
        return True
    if any(re.search(r"\b" + re.escape(member) + r"\b", body) for body in bodies.get(scope, [])):
        return True
    return any(is_member(base, member, scopes, seen) for base in bases.get(scope, ()))


def check_map(root, order, problems):
    """ARCHITECTURE.md: every `path/`, `file.ext` or `path/pattern*.ext` exists; every `Name`, `Name::member` or
    `function()` is declared or used in the sources, and in `Name::member` the member is Name's; `Prefix*` starts a declared name. Code spans
    with spaces, quotes or angle brackets are examples, not names."""
    path = os.path.join(root, "ARCHITECTURE.md")
    if not os.path.isfile(path):
        problems.append("ARCHITECTURE.md: missing")
        return
    with open(path) as f:
        spans = [(n, s) for n, line in enumerate(f, 1) for s in re.findall(r"`([^`]+)`", line)]
    words, declared = declared_names(root, order)
    scopes = scopes_of(root, order)
    file_like = re.compile(r".*\.(?:h|cpp|py|sh|txt|md|cmake|json|supp)$")
    for n, span in spans:
        where = f"ARCHITECTURE.md:{n}"
        if any(c in span for c in ' "\'<>'):
            continue
        if "/" in span or file_like.match(span):
            if not glob.glob(os.path.join(root, span.rstrip("/"))):
                problems.append(f"{where}: {span} does not exist")
        elif span.endswith("*"):
            prefix = span[:-1]
            if not any(d.startswith(prefix) for d in declared):
                problems.append(f"{where}: no class or namespace starts with {prefix}")
        else:
            parts = [p for p in span.removesuffix("()").split("::") if p]
            if not parts or not all(re.fullmatch(r"[A-Za-z_]\w*", p) for p in parts):
                problems.append(f"{where}: `{span}` is neither a path nor a name")
                continue
            head, rest = parts[0], parts[1:]
            if head[0].isupper() and head not in declared:
                problems.append(f"{where}: {head} is not declared anywhere")
            for p in parts:
                if p not in words:
                    problems.append(f"{where}: {p} appears nowhere in the sources")
            # In `A::b`, b is a member of A: declared in one of A's bodies, defined as A::b, or
            # a member of a base A lists.
            for scope, member in zip(parts, rest):
                if scope in scopes[0] and not is_member(scope, member, scopes):
                    problems.append(f"{where}: {member} is not declared in {scope}")


def main(root):
    problems = []
    allowed, order = read_layers(root, problems)
    included = check_includes(root, allowed, order, problems)
    check_links(root, allowed, order, included, problems)
    check_juce_patches(root, allowed, problems)
    check_map(root, order, problems)

    # Every top-level source folder must have a row, so a new folder cannot slip past the check.
    for entry in sorted(os.listdir(root)):
        if os.path.isfile(os.path.join(root, entry, "CMakeLists.txt")) and entry not in allowed and entry not in ("tests", "cmake"):
            problems.append(f"{entry}/: no row in layers.txt")

    for p in problems:
        print(p)
    if problems:
        return 1
    print(f"layers: {len(order)} folders, every include reads downward and layers.txt matches the link lines")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
