#!/usr/bin/env python3
"""Draws the built-in images of the keypads, numeric editors, title bars and text fields as
8-bit RGBA PNG files.

    draw_touchwidgets_images.py <output folder>

Sizes (the widgets place them centred at their own size, so the sizes matter):
MinusButton.png and PlusButton.png 184 x 91, Backspace.png 55 x 37, TimesTwo.png 55 x 38,
DivideByTwo.png 35 x 39, InvertSign.png 63 x 43, Tick.png 29 x 28, BackArrow.png 32 x 33,
ClearButton.png 40 x 40. Shapes are polygons rasterised with the shared canvas."""

import math
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "drawing"))
from canvas import WHITE, Canvas, polygon_circle, stroke, write_images  # noqa: E402

EDGE_GREY = (129, 132, 134)
GREY = (128, 130, 133)
LIGHT = (230, 232, 234)
DISC = (199, 206, 209)
DARK = (53, 52, 55)


def digit_two(c, x, y, w, h, width, rgb):
    """A '2' in the box (x, y, w, h): an upper arc, a diagonal to the lower left, a base line."""
    r = w / 2.0 - width / 2.0
    cx, cy = x + w / 2.0, y + width / 2.0 + r
    arc = [(cx + r * math.cos(a), cy - r * math.sin(a)) for a in [math.pi * (1.0 - i / 10.0) for i in range(0, 13)]]
    bottom = y + h - width / 2.0
    stroke(c, arc + [(x + width / 2.0, bottom), (x + w, bottom)], width, rgb)


def button_tile(sign):
    c = Canvas(184, 91)
    c.fill_rect(0, 0, 183, 0, EDGE_GREY)
    c.fill_rect(0, 1, 0, 90, EDGE_GREY)
    c.fill_rect(77, 44, 106, 47, WHITE)
    if sign == "+":
        c.fill_rect(90, 31, 93, 60, WHITE)
    return c


def backspace():
    c = Canvas(55, 37)
    c.fill_polygon([(1, 18.5), (17, 2), (53, 2), (53, 35), (17, 35)], GREY)
    stroke(c, [(26, 11), (42, 26)], 3.0, LIGHT)
    stroke(c, [(42, 11), (26, 26)], 3.0, LIGHT)
    return c


def times_two():
    c = Canvas(55, 38)
    stroke(c, [(3, 11), (21, 29)], 4.0, WHITE)
    stroke(c, [(21, 11), (3, 29)], 4.0, WHITE)
    digit_two(c, 30, 4, 22, 31, 4.0, WHITE)
    return c


def divide_by_two():
    c = Canvas(35, 39)
    stroke(c, [(2, 35), (12, 4)], 3.5, WHITE)
    digit_two(c, 14, 4, 19, 31, 3.5, WHITE)
    return c


def invert_sign():
    c = Canvas(63, 43)
    c.fill_rect(3, 11, 22, 14, WHITE)
    c.fill_rect(11, 3, 14, 22, WHITE)
    stroke(c, [(24, 39), (38, 4)], 3.0, WHITE)
    c.fill_rect(40, 29, 59, 32, WHITE)
    return c


def tick():
    c = Canvas(29, 28)
    stroke(c, [(3, 15), (11, 23), (26, 4)], 4.5, WHITE)
    return c


def back_arrow():
    c = Canvas(32, 33)
    # The shaft across the whole width, the head as two 45-degree strokes about 7 px thick.
    c.fill_polygon([(4, 14.75), (32, 14.75), (32, 18.25), (4, 18.25)], WHITE)
    stroke(c, [(16, 3), (2.5, 16.5), (16, 30)], 7.0, WHITE)
    return c


def clear_button():
    c = Canvas(40, 40)
    c.fill_polygon(polygon_circle(20, 20, 19.5, 64), DISC)
    stroke(c, [(13, 13), (27, 27)], 3.0, DARK)
    stroke(c, [(27, 13), (13, 27)], 3.0, DARK)
    return c


IMAGES = (
    ("MinusButton.png", lambda: button_tile("-")),
    ("PlusButton.png", lambda: button_tile("+")),
    ("Backspace.png", backspace),
    ("TimesTwo.png", times_two),
    ("DivideByTwo.png", divide_by_two),
    ("InvertSign.png", invert_sign),
    ("Tick.png", tick),
    ("BackArrow.png", back_arrow),
    ("ClearButton.png", clear_button),
)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    write_images(Path(sys.argv[1]), IMAGES)


if __name__ == "__main__":
    main()
