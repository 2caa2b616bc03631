#!/usr/bin/env python3
"""Draws the touch list's row images as 8-bit RGBA PNG files.

    draw_list_images.py <output folder>

ListTick.png 24 x 24 (a white tick, the mark of the current entry) and ListArrow.png
16 x 16 (a white arrow pointing right, on rows that open a sub-menu), both on transparent."""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "drawing"))
from canvas import WHITE, Canvas, stroke, write_images  # noqa: E402


def list_tick():
    c = Canvas(24, 24)
    stroke(c, [(3, 13), (9, 19), (21, 5)], 3.5, WHITE)
    return c


def list_arrow():
    c = Canvas(16, 16)
    stroke(c, [(5, 2), (11, 8), (5, 14)], 2.5, WHITE)
    return c


IMAGES = (
    ("ListTick.png", list_tick),
    ("ListArrow.png", list_arrow),
)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    write_images(Path(sys.argv[1]), IMAGES)


if __name__ == "__main__":
    main()
