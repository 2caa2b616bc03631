#!/usr/bin/env python3
"""Fails when a source file includes a project folder its own folder may not use (layers.txt)."""
import os
import re
import sys

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
allowed = {}
order = []
with open(os.path.join(root, "layers.txt")) as f:
    for line in f:
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        name, _, deps = line.partition(":")
        name = name.strip()
        for d in deps.split():
            if d not in allowed:
                sys.exit(f"layers.txt: {name} names {d}, which is not listed above it")
        allowed[name] = set(deps.split()) | {name}
        order.append(name)

include = re.compile(r'^\s*#\s*include\s+"([^"/]+)/')
bad = []
for top in order:
    for dirpath, _, files in os.walk(os.path.join(root, top)):
        for name in files:
            if not name.endswith((".h", ".hpp", ".cpp", ".c", ".inc")):
                continue
            path = os.path.join(dirpath, name)
            with open(path, errors="replace") as f:
                for n, line in enumerate(f, 1):
                    m = include.match(line)
                    if m and m.group(1) in allowed and m.group(1) not in allowed[top]:
                        bad.append(f"{os.path.relpath(path, root)}:{n}: {top} may not include {m.group(1)}/")

# Every top-level source folder must have a row, so a new folder cannot slip past the check.
for entry in sorted(os.listdir(root)):
    if os.path.isfile(os.path.join(root, entry, "CMakeLists.txt")) and entry not in allowed and entry not in ("tests", "cmake"):
        bad.append(f"{entry}/: no row in layers.txt")

for b in bad:
    print(b)
if bad:
    sys.exit(1)
print(f"layers: {len(order)} folders, every include reads downward")
