#!/usr/bin/env bash
# Fails when a generated source no longer matches what its generator writes today.
set -euo pipefail
cd "$(dirname "$0")/.."
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

python3 tools/enginemodule_catalogue/generate.py "$tmp/ParameterCatalogue.cpp" > /dev/null
cmp enginemodule/ParameterCatalogue.cpp "$tmp/ParameterCatalogue.cpp" \
    || { echo "enginemodule/ParameterCatalogue.cpp differs from tools/enginemodule_catalogue/generate.py's output"; exit 1; }

# The spring kernels are printed as C arrays; the committed arrays must be exactly those.
kernels() { sed -n '/^const int16_t springKernel[0-9]*\[/,/^};/p' "$1"; }
python3 tools/effect_kernels/spring_kernels.py > "$tmp/spring.txt"
kernels "$tmp/spring.txt" > "$tmp/want.txt"
kernels effects/FX_SpringReverb.cpp > "$tmp/have.txt"
[ -s "$tmp/want.txt" ] || { echo "spring_kernels.py printed no kernels"; exit 1; }
cmp "$tmp/want.txt" "$tmp/have.txt" \
    || { echo "effects/FX_SpringReverb.cpp's kernels differ from tools/effect_kernels/spring_kernels.py's output"; exit 1; }
# The fader images are drawn by a tool; the committed PNG files must be exactly its output.
python3 tools/fader_images/draw_fader_images.py "$tmp/images"
for f in FaderCap ThresholdArrow MinimalCap; do
    cmp "touch/images/$f.png" "$tmp/images/$f.png" \
        || { echo "touch/images/$f.png differs from tools/fader_images/draw_fader_images.py's output"; exit 1; }
done
# The touch list's row images likewise.
python3 tools/touchwidgets_images/draw_list_images.py "$tmp/list_images"
for f in ListTick ListArrow; do
    cmp "touchwidgets/images/$f.png" "$tmp/list_images/$f.png" \
        || { echo "touchwidgets/images/$f.png differs from tools/touchwidgets_images/draw_list_images.py's output"; exit 1; }
done
# The keypads' and overlays' button images likewise.
python3 tools/touchwidgets_images/draw_touchwidgets_images.py "$tmp/tw_images"
for f in "$tmp"/tw_images/*.png; do
    cmp "touchwidgets/images/$(basename "$f")" "$f" \
        || { echo "touchwidgets/images/$(basename "$f") differs from tools/touchwidgets_images/draw_touchwidgets_images.py's output"; exit 1; }
done
# The look-and-feel's images: the built-in close button and the installed resource graphics.
python3 tools/touchwidgets_images/draw_look_and_feel_images.py "$tmp/lf_images" "$tmp/lf_graphics"
for f in CloseButton CloseButtonDown; do
    cmp "touchwidgets/images/$f.png" "$tmp/lf_images/$f.png" \
        || { echo "touchwidgets/images/$f.png differs from tools/touchwidgets_images/draw_look_and_feel_images.py's output"; exit 1; }
done
diff -r touchwidgets/resources/graphics "$tmp/lf_graphics" \
    || { echo "touchwidgets/resources/graphics differs from tools/touchwidgets_images/draw_look_and_feel_images.py's output"; exit 1; }
echo "generated sources: up to date"
