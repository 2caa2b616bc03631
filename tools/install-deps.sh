#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (apt-get), only those missing, Ardour and
# JACK for the end-to-end test in a real host among them (ARDOUR=0 leaves those out). JACK's own development package is named so
# that a package needing one (libfluidsynth-dev does) takes jackd2's, not the JACK1 one that would
# remove the jackd2 server.
set -euo pipefail

# imagemagick and xdotool: screenshots of and pointer events in the editor window tests.
PACKAGES=(cmake ninja-build pkg-config g++ python3 clang-format juce-modules-source-data libcereal-dev
          rapidjson-dev fst-dev libfreetype-dev libpng-dev libjpeg-dev zlib1g-dev libx11-dev libxext-dev
          libxinerama-dev libxrandr-dev libxcursor-dev libxrender-dev libxcomposite-dev
          libgtest-dev libgmock-dev libbenchmark-dev ccache xvfb xauth evilwm x11-utils imagemagick xdotool
          fonts-roboto-unhinted fonts-liberation2)
# The end-to-end test in Debian's Ardour needs the host and a JACK server.
if [ "${ARDOUR:-1}" != 0 ]; then
    PACKAGES+=(ardour jackd2 libjack-jackd2-dev)
fi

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
    # jackd2 asks whether to raise realtime limits; the tests run JACK without realtime, so say no
    # up front instead of letting the question stop a non-interactive install.
    echo "jackd2 jackd/tweak_rt_limits boolean false" | $SUDO debconf-set-selections
    $SUDO apt-get -o DPkg::Lock::Timeout=900 update
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=900 install -y --no-install-recommends "${missing[@]}"
fi
