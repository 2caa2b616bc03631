#!/usr/bin/env bash
# Builds and runs the peer comparison: ours / peer cost, interleaved, with min and median.
# Installs nothing. The peers it uses when present (Debian packages; tools/install-deps.sh --peers):
#   fluidsynth fluid-soundfont-gm libfluidsynth-dev lsp-plugins-vst dragonfly-reverb-vst tap-plugins
# Arguments go to orrinvale_peer_bench: [repetitions] | --list | --single CASE ours|peer [repetitions]
set -euo pipefail
cd "$(dirname "$0")/../.."
source tools/build-env.sh
# A build folder is configured once; after that, building the target re-runs configure only when the
# build's own files changed, and keeps the folder's settings (a sanitizer or Debug tree stays one).
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
    cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
fi
cmake --build "$BUILD_DIR" -j "${JOBS}" --target orrinvale_peer_bench > /dev/null
exec "$BUILD_DIR/tools/bench/orrinvale_peer_bench" "$@"
