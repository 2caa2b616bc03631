#!/usr/bin/env python3
"""Draws the three fader images of the knob and fader overlays as 8-bit RGBA PNG files.

    draw_fader_images.py <output folder>

Writes FaderCap.png (73 x 77), ThresholdArrow.png (106 x 61) and MinimalCap.png (110 x 18).
The overlays measure their drag length from these heights, so the sizes must not change.
Shapes are polygons rasterised with 4 x 4 supersampling; shadows are drawn first and the
shapes composited over them."""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "drawing"))
from canvas import WHITE, Canvas, write_images  # noqa: E402

RED = (207, 31, 62)
LIGHT_RED = (242, 108, 99)
GREY = (198, 206, 209)


def fader_cap():
    c = Canvas(73, 77)
    face = [(6, 2), (67, 2), (67, 67), (6, 67)]
    c.soft_shadow(face, 3, 4, 6.0, 0.55)
    c.fill_rect(6, 2, 66, 66, WHITE)
    c.fill_rect(7, 3, 65, 65, GREY)
    c.fill_rect(6, 32, 66, 36, RED)
    return c


def threshold_arrow():
    c = Canvas(106, 61)
    tip_start = 70
    arrow = [(4, 1), (tip_start, 1), (96, 27.5), (tip_start, 54), (4, 54)]
    c.soft_shadow(arrow, 1, 4, 5.0, 0.5)
    # The white band lies outside the upper slanted edge, about 6 pixels wide.
    band = [(tip_start, 1), (96, 27.5), (96 + 3.5, 27.5 - 5.0), (tip_start + 3.5, 1 - 5.0)]
    c.fill_polygon(band, WHITE)
    c.fill_polygon(arrow, LIGHT_RED)
    inner = [(5, 2), (tip_start - 0.4, 2), (94.6, 27.5), (tip_start - 0.4, 53), (5, 53)]
    c.fill_polygon(inner, RED)
    return c


def minimal_cap():
    c = Canvas(110, 18)
    shape = [(3, 7), (94, 7), (100, 2), (107, 2), (107, 14), (100, 14), (94, 9), (3, 9)]
    c.soft_shadow(shape, 1, 3, 3.0, 0.5)
    c.fill_polygon(shape, WHITE)
    return c


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    write_images(Path(sys.argv[1]), (("FaderCap.png", fader_cap), ("ThresholdArrow.png", threshold_arrow), ("MinimalCap.png", minimal_cap)))


if __name__ == "__main__":
    main()
