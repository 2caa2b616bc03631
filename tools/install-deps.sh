#!/usr/bin/env bash
# Installs the Debian packages the build needs (apt-get), only those missing. With --tests (./test.sh
# passes it) also what only the tests, the benchmarks and the checks need: GoogleTest, Google
# Benchmark, clang-format, the private X server and window tools, and Ardour with JACK for the
# end-to-end runs in a real host (ARDOUR=0 leaves those two out). With --peers also the plug-ins
# and the synth tools/bench/peers.sh compares ours against.
set -euo pipefail

tests=0
peers=0
for arg in "$@"; do
    case "$arg" in
        --tests) tests=1 ;;
        --peers) peers=1 ;;
        *) echo "usage: $0 [--tests] [--peers]" >&2; exit 2 ;;
    esac
done

# The plug-ins, the example host, the demo-content tool and the skin: compiler and build tools
# (patch applies our mends over Debian's JUCE),
# JUCE's sources and the libraries it links, cereal/RapidJSON, the VST2 ABI header, {fmt} (numbers
# as text, compiled in header-only), the fonts the touch library embeds, and python3 for the skin's
# images.
PACKAGES=(cmake ninja-build pkg-config g++ patch python3 ccache juce-modules-source-data libcereal-dev
          rapidjson-dev fst-dev libfmt-dev libfreetype-dev libpng-dev libjpeg-dev zlib1g-dev libx11-dev libxext-dev
          libxinerama-dev libxrandr-dev libxcursor-dev libxrender-dev libxcomposite-dev
          fonts-roboto-unhinted fonts-liberation2)
if [ "$tests" = 1 ]; then
    # xvfb, xauth, evilwm, x11-utils: the private X server of the window tests (xprop tells when
    # its window manager is up); imagemagick and xdotool: their screenshots and pointer events;
    # gdb: the thread stress tests print every thread's stack when they hang; locales: the sources
    # the build makes the tests' comma locale (de_DE.UTF-8) from, into the build tree, for the tests
    # of texts in a user's locale (nothing on the machine is changed: no locale-gen); git: the
    # format check lists the tree's sources with it, and the JUCE patch series' tool is tested in
    # scratch repositories; llvm: llvm-objdump reads the objects' line tables for the check of
    # patched JUCE headers (binutils' objdump names the wrong file for GCC's DWARF 5 there).
    PACKAGES+=(libgtest-dev libgmock-dev libbenchmark-dev clang-format xvfb xauth evilwm x11-utils
               imagemagick xdotool gdb locales git llvm)
    # The end-to-end runs in Debian's Ardour need the host and a JACK server. JACK's own development
    # package is named so that a package needing one (libfluidsynth-dev does) takes jackd2's, not
    # the JACK1 one that would remove the jackd2 server.
    if [ "${ARDOUR:-1}" != 0 ]; then
        PACKAGES+=(ardour jackd2 libjack-jackd2-dev)
    fi
fi

# The peers of tools/bench/peers.sh, which skips (saying so) any that is absent: fluidsynth with a
# General MIDI SoundFont, LSP's and Dragonfly's VST2 plug-ins, TAP's LADSPA plug-ins.
if [ "$peers" = 1 ]; then
    # libjack-jackd2-dev for the same reason as beside Ardour above.
    PACKAGES+=(fluidsynth fluid-soundfont-gm libfluidsynth-dev libjack-jackd2-dev lsp-plugins-vst
               dragonfly-reverb-vst tap-plugins)
fi

missing=()
for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# npm fetches the one embedded font Debian does not package; any npm will do.
command -v npm > /dev/null || missing+=(npm)
if [ ${#missing[@]} -gt 0 ]; then
    SUDO=""
    [ "$(id -u)" = 0 ] || SUDO=sudo
    if [[ " ${missing[*]} " == *" jackd2 "* ]]; then
        # jackd2 asks whether to raise realtime limits; the tests run JACK without realtime, so
        # say no up front instead of letting the question stop a non-interactive install.
        echo "jackd2 jackd/tweak_rt_limits boolean false" | $SUDO debconf-set-selections
    fi
    $SUDO apt-get -o DPkg::Lock::Timeout=900 update
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=900 install -y --no-install-recommends "${missing[@]}"
fi
