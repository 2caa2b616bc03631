#!/usr/bin/env python3
"""Draws the images of the instrument's editor skin as 8-bit RGBA PNG files.

    draw_skin_images.py <output folder>

Writes, for the classic page: popout_background.png (1000 x 560, the page's first tab),
logo.png (64 x 64), knob.png (a film strip of KNOB_FRAMES frames of 44 x 44, stacked top to
bottom), switch_on.png and switch_off.png (40 x 20), led_on.png and led_off.png (12 x 12); for
the touch page: touch_switch_on.png and touch_switch_off.png (84 x 42).

Every pixel is computed from signed distances with a one-pixel soft edge, so the output is the
same on every machine and the tool needs nothing beyond Python's standard library."""

import math
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "drawing"))
from canvas import Canvas, arc, circle, mix, ring, rounded_rect, segment, write_images  # noqa: E402

KNOB_FRAMES = 64
KNOB_SIZE = 44
# The value arc sweeps 270 degrees, from 7.5 to 4.5 on a clock face.
ARC_START = math.radians(-135.0)
ARC_SPAN = math.radians(270.0)

ACCENT = (207, 31, 62)
ACCENT_LIGHT = (242, 108, 99)
BODY = (52, 54, 59)
BODY_LIGHT = (86, 89, 96)
TRACK = (30, 31, 34)
POINTER = (236, 238, 240)
OFF_GREY = (92, 95, 101)


def popout_background():
    w, h = 1000, 560
    c = Canvas(w, h)
    top, bottom = (44, 46, 51), (27, 28, 31)
    for y in range(h):
        base = mix(top, bottom, y / (h - 1))
        for x in range(w):
            # A faint brushed grain: a fixed pattern of two interfering stripes.
            grain = 2.0 * math.sin(x * 0.71 + y * 0.05) * math.sin(y * 1.37)
            c.blend(x, y, tuple(v + grain for v in base), 1.0)
    # An accent line under the title.
    c.shade(rounded_rect(16.0, 108.0, 440.0, 111.0, 1.5), ACCENT)
    return c


def logo():
    c = Canvas(64, 64)
    c.shade(circle(32, 32, 30), BODY_LIGHT)
    c.shade(circle(32, 32, 27.5), BODY)
    c.shade(ring(32, 32, 21, 3.0), ACCENT)
    for k in range(3):
        a = k * 2.0 * math.pi / 3.0
        c.shade(circle(32 + 13 * math.sin(a), 32 - 13 * math.cos(a), 5.5), TRACK)
    c.shade(circle(32, 32, 4.5), POINTER)
    return c


def knob_strip():
    s = KNOB_SIZE
    c = Canvas(s, s * KNOB_FRAMES)
    cx = s / 2.0
    for frame in range(KNOB_FRAMES):
        oy = frame * s
        cy = oy + s / 2.0
        proportion = frame / (KNOB_FRAMES - 1)
        angle = ARC_START + ARC_SPAN * proportion
        box = {"y0": oy, "y1": oy + s}
        c.shade(arc(cx, cy, 19.0, 3.0, ARC_START, ARC_SPAN), TRACK, **box)
        if frame > 0:
            c.shade(arc(cx, cy, 19.0, 3.0, ARC_START, ARC_SPAN * proportion), ACCENT, **box)
        c.shade(circle(cx, cy, 15.0), BODY_LIGHT, **box)
        c.shade(circle(cx, cy, 13.5), lambda x, y: mix(BODY_LIGHT, BODY, min(1.0, max(0.0, (y - cy + 13.5) / 27.0))), **box)
        tip = (cx + 11.0 * math.sin(angle), cy - 11.0 * math.cos(angle))
        inner = (cx + 4.0 * math.sin(angle), cy - 4.0 * math.cos(angle))
        c.shade(segment(inner[0], inner[1], tip[0], tip[1], 2.5), POINTER, **box)
    return c


def switch(width, height, on):
    c = Canvas(width, height)
    r = height / 2.0 - 1.0
    c.shade(rounded_rect(1.0, 1.0, width - 1.0, height - 1.0, r), ACCENT if on else OFF_GREY)
    c.shade(rounded_rect(2.0, 2.0, width - 2.0, height - 2.0, r - 1.0), ACCENT_LIGHT if on else TRACK, alpha=0.35)
    thumb_x = width - 1.0 - r if on else 1.0 + r
    c.shade(circle(thumb_x, height / 2.0, r - 2.0), POINTER)
    return c


def led(on):
    c = Canvas(12, 12)
    c.shade(circle(6, 6, 5.5), TRACK)
    c.shade(circle(6, 6, 4.0), ACCENT_LIGHT if on else OFF_GREY)
    if on:
        c.shade(circle(5, 5, 1.5), POINTER, alpha=0.8)
    return c


IMAGES = {
    "popout_background.png": popout_background,
    "logo.png": logo,
    "knob.png": knob_strip,
    "switch_on.png": lambda: switch(40, 20, True),
    "switch_off.png": lambda: switch(40, 20, False),
    "led_on.png": lambda: led(True),
    "led_off.png": lambda: led(False),
    "touch_switch_on.png": lambda: switch(84, 42, True),
    "touch_switch_off.png": lambda: switch(84, 42, False),
}


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    write_images(Path(sys.argv[1]), IMAGES.items())


if __name__ == "__main__":
    main()
