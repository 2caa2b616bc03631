#!/usr/bin/env python3
"""Fails naming each file git tracks (committed or staged) that is larger than 1 MB and not listed
in tools/large-files.txt: a package, a build output or another project's binary has no place in
the tree, and every clone would carry it for good.

tools/large-files.txt lists the content that may be larger, one path or glob pattern a line
(fnmatch, from the tree's root); `#` starts a comment.

Usage: check-large-files.py [ROOT]   (ROOT defaults to the tree this script is in)
"""
import fnmatch
import os
import subprocess
import sys

LIMIT_BYTES = 1024 * 1024
ALLOWED_LIST = os.path.join("tools", "large-files.txt")


def allowed_patterns(root):
    path = os.path.join(root, ALLOWED_LIST)
    if not os.path.exists(path):
        return []
    patterns = []
    with open(path) as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                patterns.append(line)
    return patterns


def tracked_sizes(root):
    """(path, size in bytes) of each file in git's index, as it would be committed."""
    listing = subprocess.run(["git", "-C", root, "ls-files", "--stage", "-z"], check=True,
                             capture_output=True).stdout.decode("utf-8", "surrogateescape")
    entries = []
    for record in filter(None, listing.split("\0")):
        meta, path = record.split("\t", 1)
        mode, blob, _stage = meta.split()
        if mode == "160000":  # a submodule's commit, not a file
            continue
        entries.append((blob, path))
    if not entries:
        return []
    request = "".join(blob + "\n" for blob, _ in entries).encode()
    answer = subprocess.run(["git", "-C", root, "cat-file", "--batch-check=%(objectsize)"], check=True,
                            input=request, capture_output=True).stdout.decode().split()
    return [(path, int(size)) for (_, path), size in zip(entries, answer)]


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    patterns = allowed_patterns(root)
    too_large = [(path, size) for path, size in tracked_sizes(root)
                 if size > LIMIT_BYTES and not any(fnmatch.fnmatchcase(path, p) for p in patterns)]
    for path, size in too_large:
        print("%s: %d bytes, over 1 MB and not listed in %s" % (path, size, ALLOWED_LIST))
    if too_large:
        return 1
    print("tracked files: none over 1 MB outside %s" % ALLOWED_LIST)
    return 0


if __name__ == "__main__":
    sys.exit(main())
