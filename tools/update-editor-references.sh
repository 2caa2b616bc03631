#!/usr/bin/env bash
# Replaces reviewed reference images of the editor window tests with screenshots of the last run
# (build/editor-screenshots). Look at each screenshot first: a reference says what the window must
# look like, and the tests never change one themselves.
#   tools/update-editor-references.sh            lists the screenshots that have a reference
#   tools/update-editor-references.sh NAME...    takes the screenshots NAME.png as the new references
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/build-env.sh
shots="$BUILD_DIR/editor-screenshots"
refs=tests/plugin/references
if [ $# -eq 0 ]; then
    echo "Screenshots in $shots; the tests compare these names with references in $refs:"
    for name in popout touch popout-flute; do
        state="no screenshot"
        [ -f "$shots/$name.png" ] && state="$shots/$name.png"
        if [ -f "$refs/$name.png" ]; then
            echo "  $name: reference $refs/$name.png, screenshot $state"
        else
            echo "  $name: no reference yet, screenshot $state"
        fi
    done
    exit 0
fi
mkdir -p "$refs"
for name in "$@"; do
    if [ ! -f "$shots/$name.png" ]; then
        echo "no screenshot $shots/$name.png (run the window tests first)" >&2
        exit 1
    fi
    cp "$shots/$name.png" "$refs/$name.png"
    echo "reference $refs/$name.png <- $shots/$name.png"
done
