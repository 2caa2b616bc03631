#!/usr/bin/env bash
# Builds and runs the idle benchmark: a host process's CPU with ours or a peer loaded, editor
# closed, silent 512-frame blocks at 48 kHz in real time. Installs nothing. The peers it uses when
# present (Debian packages): lsp-plugins-vst dragonfly-reverb-vst
# Arguments go to orrinvale_idle_bench: [--threads] [seconds per run] [rounds] [PLUGIN...]
set -euo pipefail
cd "$(dirname "$0")/../.."
source tools/build-env.sh
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build "$BUILD_DIR" -j "${JOBS}" --target orrinvale_idle_bench > /dev/null
exec "$BUILD_DIR/tools/bench/orrinvale_idle_bench" "$@"
