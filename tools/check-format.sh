#!/usr/bin/env bash
# Fails on any C++ source that Debian's clang-format (with the tree's .clang-format) would change.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.h' '*.cpp' '*.hpp')
# With no file named, clang-format would read standard input and check nothing.
if [ "${#files[@]}" -eq 0 ]; then
    echo "check-format: git lists no sources (run it in a git checkout of the tree)" >&2
    exit 1
fi
if ! clang-format --dry-run --Werror "${files[@]}" 2> /tmp/orrinvale-format.$$; then
    grep -E '^[^ ].*: (error|warning):' /tmp/orrinvale-format.$$ | cut -d: -f1 | sort -u | sed 's/^/unformatted: /'
    rm -f /tmp/orrinvale-format.$$
    echo "run: clang-format -i \$(git ls-files '*.h' '*.cpp')"
    exit 1
fi
rm -f /tmp/orrinvale-format.$$
echo "format: ${#files[@]} files as clang-format writes them"
