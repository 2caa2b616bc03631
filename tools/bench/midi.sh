#!/usr/bin/env bash
# Builds and runs the benchmark of blocks flooded with MIDI: the built VST3 and VST2 through the
# plug-in tests' raw hosts, which deliver every event of a block (JUCE's VST3 hosting sends at most
# 2,048), each block timed by the thread's processor time, the formats in turn. It needs the
# tests' build (ORRINVALE_TESTS=ON): the program lives with the raw hosts in tests/plugin.
# Installs nothing. Arguments go to orrinvale_midi_raw_bench: [repetitions] [events a block...]
set -euo pipefail
cd "$(dirname "$0")/../.."
source tools/build-env.sh
# A build folder is configured once; after that, building the target re-runs configure only when the
# build's own files changed, and keeps the folder's settings (a sanitizer or Debug tree stays one).
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
    cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORRINVALE_TESTS=ON > /dev/null
fi
cmake --build "$BUILD_DIR" -j "${JOBS}" --target orrinvale_midi_raw_bench > /dev/null
# The log lines of the events dropped and not passed on go to the standard error.
"$BUILD_DIR/tests/plugin/orrinvale_midi_raw_bench" "$@"
