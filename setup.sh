#!/usr/bin/env bash
# Installs everything the build needs on a fresh Debian 12 machine, then configures and builds.
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(cmake ninja-build pkg-config g++ juce-modules-source-data libcereal-dev rapidjson-dev
          fst-dev libfreetype-dev libpng-dev libjpeg-dev zlib1g-dev libx11-dev libxext-dev
          libxinerama-dev libxrandr-dev libxcursor-dev libxrender-dev libxcomposite-dev
          libgtest-dev libgmock-dev libbenchmark-dev ccache xvfb xauth evilwm)

missing=()
for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    SUDO=""
    [ "$(id -u)" = 0 ] || SUDO=sudo
    $SUDO apt-get -o DPkg::Lock::Timeout=900 update
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=900 install -y --no-install-recommends "${missing[@]}"
fi

source tools/build-env.sh
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD_DIR"

# Install the instrument for the current user: the plug-ins where Linux hosts look for them, the
# synthesised demo content and factory presets in a home folder, and the home setting pointing
# at that folder (~/.config/Vorn/SYNTHS.settings). Nothing else is touched.
ORRINVALE_HOME="${XDG_DATA_HOME:-$HOME/.local/share}/Orrinvale"
"$BUILD_DIR/tools/democontent/democontent" --home "$ORRINVALE_HOME" --set-home
mkdir -p "$HOME/.vst3" "$HOME/.vst"
rm -rf "$HOME/.vst3/Orrinvale.vst3"
cp -r "$BUILD_DIR/plugin/Orrinvale.vst3" "$HOME/.vst3/"
cp "$BUILD_DIR/plugin/Orrinvale.so" "$HOME/.vst/Orrinvale.so"
echo "Installed: $HOME/.vst3/Orrinvale.vst3, $HOME/.vst/Orrinvale.so, content in $ORRINVALE_HOME"

# A short demo phrase on every tape, played by the example host through the installed plug-in.
DEMO_DIR="$(cd "$BUILD_DIR" && pwd)/demo"
mkdir -p "$DEMO_DIR"
n=0
for tape in "8 Voice Choir" "Boys Choir" "Flute" "Violins 1" "Violins 2" "Violin"; do
    n=$((n + 1))
    "$BUILD_DIR/tools/host/orrinvale_host" "$HOME/.vst3/Orrinvale.vst3" --tape "$tape" --settle 1 \
        --out "$DEMO_DIR/$n-$tape.wav" > /dev/null
done
echo "Demo renders: $DEMO_DIR"
ls -1 "$DEMO_DIR"
