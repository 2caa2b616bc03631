#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (apt-get), only those missing.
set -euo pipefail

PACKAGES=(cmake ninja-build pkg-config g++ python3 clang-format juce-modules-source-data libcereal-dev
          rapidjson-dev fst-dev libfreetype-dev libpng-dev libjpeg-dev zlib1g-dev libx11-dev libxext-dev
          libxinerama-dev libxrandr-dev libxcursor-dev libxrender-dev libxcomposite-dev
          libgtest-dev libgmock-dev libbenchmark-dev ccache xvfb xauth evilwm
          fonts-roboto-unhinted fonts-liberation2)

# Not installed here: the peers tools/bench/peers.sh compares against when they are present
# (fluidsynth fluid-soundfont-gm libfluidsynth-dev lsp-plugins-vst dragonfly-reverb-vst).

missing=()
for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# npm fetches the one embedded font Debian does not package; any npm will do.
command -v npm > /dev/null || missing+=(npm)
if [ ${#missing[@]} -gt 0 ]; then
    SUDO=""
    [ "$(id -u)" = 0 ] || SUDO=sudo
    $SUDO apt-get -o DPkg::Lock::Timeout=900 update
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=900 install -y --no-install-recommends "${missing[@]}"
fi
