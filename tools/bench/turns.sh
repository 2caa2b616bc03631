#!/usr/bin/env bash
# Builds and runs the turns benchmark: how long a host's GUI thread waits in the instrument's
# editor calls while one loader, then two loaders and a closer, make and close instances of the
# VST2 library. It runs on a private X server with a window manager that tools/with-display.sh
# starts and stops around it (packages xvfb, evilwm, x11-utils). Installs nothing.
# Arguments go to orrinvale_turns_bench: [seconds per scenario]
set -euo pipefail
cd "$(dirname "$0")/../.."
source tools/build-env.sh
# A build folder is configured once; after that, building the target re-runs configure only when the
# build's own files changed, and keeps the folder's settings (a sanitizer or Debug tree stays one).
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
    cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
fi
cmake --build "$BUILD_DIR" -j "${JOBS}" --target orrinvale_turns_bench > /dev/null
tools/with-display.sh "$BUILD_DIR/tools/bench/orrinvale_turns_bench" "$@"
