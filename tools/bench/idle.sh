#!/usr/bin/env bash
# Builds and runs the idle benchmark: a host process's CPU with ours or a peer loaded, editor
# closed, silent 512-frame blocks at 48 kHz in real time. Installs nothing. The peers it uses when
# present (Debian packages): lsp-plugins-vst dragonfly-reverb-vst
# It runs twice: without a display (DISPLAY names none, so that no plug-in opens a connection),
# then with one, a private X server with a window manager on a free display number that
# tools/with-display.sh starts and stops around the run (packages xvfb, evilwm, x11-utils).
# Then once more without a display, with the plug-ins loaded and never prepared (a plug-in scan, a
# disabled track): they should idle as the prepared ones do.
# Arguments go to orrinvale_idle_bench: [--threads] [--no-audio] [seconds per run] [rounds] [PLUGIN...]
set -euo pipefail
cd "$(dirname "$0")/../.."
source tools/build-env.sh
# A build folder is configured once; after that, building the target re-runs configure only when the
# build's own files changed, and keeps the folder's settings (a sanitizer or Debug tree stays one).
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
    cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
fi
cmake --build "$BUILD_DIR" -j "${JOBS}" --target orrinvale_idle_bench > /dev/null
bench="$BUILD_DIR/tools/bench/orrinvale_idle_bench"
# JUCE opens ":0.0" when DISPLAY is empty or unset: ":-1" is a name no server has.
echo "== without a display"
DISPLAY=:-1 "$bench" "$@"
echo "== with a display"
tools/with-display.sh "$bench" "$@"
echo "== never prepared, without a display"
DISPLAY=:-1 "$bench" --unprepared "$@"
