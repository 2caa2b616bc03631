#!/usr/bin/env bash
# Installs what the plug-ins need on a fresh Debian 12 machine (not the tests' packages), builds the
# plug-ins, the example host and the demo-content tool, installs the plug-in for the current user and
# renders the demos.
set -euo pipefail
cd "$(dirname "$0")"

# Only what the build below needs; ./test.sh adds what the tests need.
tools/install-deps.sh

source tools/build-env.sh
# A new build folder gets neither the tests and benchmarks nor debug information. One that ./test.sh
# configured keeps its settings: its packages are installed, and its objects stay valid.
if [ -f "$BUILD_DIR/CMakeCache.txt" ]; then
    cmake -S . -B "$BUILD_DIR"
else
    cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORRINVALE_TESTS=OFF -DORRINVALE_DEBUG_INFO=OFF
fi
# Only what is installed and run below.
cmake --build "$BUILD_DIR" -j "$JOBS" --target orrinvale_VST3 orrinvale_VST2 orrinvale_AAX orrinvale_host democontent \
    orrinvale_skin

# Install the instrument for the current user: the plug-ins where Linux hosts look for them, the
# synthesised demo content, factory presets and editor skin in a home folder, and the home
# setting pointing at that folder (~/.config/Vorn/SYNTHS.settings). The plug-in, first loaded for the
# demos below, adds its empty user folder (SYNTHS in the documents folder); nothing else is touched.
# The uninstall script copied into the home folder removes all of it.
ORRINVALE_HOME="${XDG_DATA_HOME:-$HOME/.local/share}/Orrinvale"
"$BUILD_DIR/tools/democontent/democontent" --home "$ORRINVALE_HOME" --set-home
# The editor skin goes where the plug-in looks for it: "Plugin Skins" beside its content.
SKIN_DIR="$ORRINVALE_HOME/Synths/Orrinvale/Plugin Skins"
rm -rf "$SKIN_DIR"
mkdir -p "$SKIN_DIR"
# Only the skin's own files: the build folder also holds CMake's bookkeeping.
cp "$BUILD_DIR"/skin/*.json "$SKIN_DIR/"
cp -r "$BUILD_DIR/skin/images" "$SKIN_DIR/"
# The editor's resource graphics (file-browser icons, the menu tick), drawn by
# tools/touchwidgets_images and kept in the tree, go where the resource reader looks for them.
mkdir -p "$ORRINVALE_HOME/Resources"
cp -r touchwidgets/resources/graphics "$ORRINVALE_HOME/Resources/"
mkdir -p "$HOME/.vst3" "$HOME/.vst"
rm -rf "$HOME/.vst3/Orrinvale.vst3"
cp -r "$BUILD_DIR/plugin/Orrinvale.vst3" "$HOME/.vst3/"
cp "$BUILD_DIR/plugin/Orrinvale.so" "$HOME/.vst/Orrinvale.so"
# The way back out, in the home folder it removes: it finds the rest as the plug-in does.
cp tools/uninstall.sh "$ORRINVALE_HOME/uninstall.sh"
echo "Installed: $HOME/.vst3/Orrinvale.vst3, $HOME/.vst/Orrinvale.so, content in $ORRINVALE_HOME, skin in $SKIN_DIR"
echo "Uninstall: $ORRINVALE_HOME/uninstall.sh"

# A short demo phrase on every tape, played by the example host through the installed plug-in.
DEMO_DIR="$(cd "$BUILD_DIR" && pwd)/demo"
mkdir -p "$DEMO_DIR"
n=0
for tape in "8 Voice Choir" "Boys Choir" "Flute" "Violins 1" "Violins 2" "Violin"; do
    n=$((n + 1))
    "$BUILD_DIR/tools/host/orrinvale_host" "$HOME/.vst3/Orrinvale.vst3" --tape "$tape" \
        --out "$DEMO_DIR/$n-$tape.wav" > /dev/null
done
echo "Demo renders: $DEMO_DIR"
ls -1 "$DEMO_DIR"
