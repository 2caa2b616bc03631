#!/usr/bin/env bash
# Builds and runs the plug-in clients benchmark: the built VST3 bundle and VST2 library, or the
# plug-ins given by path (another build's, to compare), driven through the plug-in tests' raw
# hosts. `blocks`: blocks of 32 and 512 frames at equal work, without a display; `editor`: the
# editor's opening with and without 20,000 user presets, on a private X server with a window
# manager that tools/with-display.sh starts and stops (packages xvfb, evilwm, x11-utils); `lives`:
# an instance made and ended over and over, beside a first and alone, without a display. It
# needs the tests' build (ORRINVALE_TESTS=ON): the raw hosts are the tests'. Installs nothing.
# Arguments go to orrinvale_clients_bench: blocks|editor|lives [options] [PLUGIN...]
set -euo pipefail
cd "$(dirname "$0")/../.."
source tools/build-env.sh
# A build folder is configured once; after that, building the target re-runs configure only when the
# build's own files changed, and keeps the folder's settings (a sanitizer or Debug tree stays one).
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
    cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORRINVALE_TESTS=ON > /dev/null
fi
cmake --build "$BUILD_DIR" -j "${JOBS}" --target orrinvale_clients_bench > /dev/null
bench="$BUILD_DIR/tests/plugin/orrinvale_clients_bench"
case "${1:-}" in
    editor) exec tools/with-display.sh "$bench" "$@" ;;
    # JUCE opens ":0.0" when DISPLAY is empty or unset: ":-1" is a name no server has.
    *) DISPLAY=:-1 exec "$bench" "$@" ;;
esac
