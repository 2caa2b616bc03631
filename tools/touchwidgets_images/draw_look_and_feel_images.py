#!/usr/bin/env python3
"""Draws the editor look-and-feel's images as 8-bit RGBA PNG files.

    draw_look_and_feel_images.py <built-in image folder> <resource graphics folder>

Built into the library (the title bar's close button, 15 x 15 like the button itself):
CloseButtonDown.png (pressed) and CloseButton.png (normal and over).

Resource graphics, installed below the home resources' "graphics" folder:
filebrowser/file-folder.png 18 x 14, filebrowser/file-<kind>.png 14 x 16 for the kinds sample,
rex, program, sequence, project, preset and fxrack (a page with a coloured band and the kind's
mark), filebrowser/up-directory.png and up-directory-hover.png 18 x 18, and
shared/combo-check.png 12 x 10."""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "drawing"))
from canvas import WHITE, Canvas, polygon_circle, stroke, write_images  # noqa: E402

PAGE = (222, 225, 228)
PAGE_EDGE = (120, 124, 128)
FOLD = (170, 174, 178)
INK = (40, 42, 46)
FOLDER = (214, 176, 92)
FOLDER_TAB = (186, 148, 70)
ACCENT = (80, 170, 255)
HOVER = (140, 205, 255)

KIND_COLOURS = {
    "sample": (64, 160, 230),
    "rex": (230, 120, 50),
    "program": (120, 200, 90),
    "sequence": (200, 90, 200),
    "project": (230, 200, 60),
    "preset": (90, 200, 200),
    "fxrack": (220, 70, 80),
}


def close_button(pressed):
    c = Canvas(15, 15)
    if pressed:
        c.fill_polygon(polygon_circle(7.5, 7.5, 7.0, 40), (200, 60, 60))
        cross = WHITE
    else:
        c.fill_polygon(polygon_circle(7.5, 7.5, 7.0, 40), (92, 94, 98))
        cross = (230, 232, 234)
    stroke(c, [(4.5, 4.5), (10.5, 10.5)], 1.8, cross)
    stroke(c, [(10.5, 4.5), (4.5, 10.5)], 1.8, cross)
    return c


def page(kind):
    """A page with a folded corner, a band in the kind's colour and the kind's mark on it."""
    c = Canvas(14, 16)
    c.fill_polygon([(1, 0), (9, 0), (13, 4), (13, 16), (1, 16)], PAGE_EDGE)
    c.fill_polygon([(2, 1), (8.6, 1), (12, 4.4), (12, 15), (2, 15)], PAGE)
    c.fill_polygon([(9, 0), (13, 4), (9, 4)], FOLD)
    colour = KIND_COLOURS[kind]
    c.fill_rect(2, 7, 11, 14, colour)
    mark = {
        "sample": lambda: stroke(c, [(3, 11), (4.5, 8.5), (6, 13), (7.5, 9), (9, 12), (11, 10.5)], 1.0, WHITE),
        "rex": lambda: [c.fill_rect(x, y, x, 13, WHITE) for x, y in ((3, 10), (5, 8), (7, 11), (9, 9), (11, 12))],
        "program": lambda: [c.fill_rect(x, 8, x + 1, 13, WHITE) for x in (3, 6, 9)],
        "sequence": lambda: [c.fill_rect(x, y, x + 1, y, WHITE) for x, y in ((3, 12), (5, 10), (7, 9), (9, 11), (10, 8))],
        "project": lambda: [c.fill_rect(3, y, 10, y, WHITE) for y in (9, 11, 13)],
        "preset": lambda: c.fill_polygon(polygon_circle(6.5, 10.5, 2.6, 24), WHITE),
        "fxrack": lambda: [c.fill_rect(3, y, 10, y + 1, WHITE) for y in (8, 11)],
    }[kind]
    mark()
    return c


def folder():
    c = Canvas(18, 14)
    c.fill_polygon([(1, 1), (7, 1), (9, 3), (17, 3), (17, 13), (1, 13)], FOLDER_TAB)
    c.fill_polygon([(1, 5), (17, 5), (17, 13), (1, 13)], FOLDER)
    return c


def up_directory(rgb):
    c = Canvas(18, 18)
    stroke(c, [(4, 8), (9, 3), (14, 8)], 2.2, rgb)
    stroke(c, [(9, 3.5), (9, 11), (9, 14), (15, 14)], 2.2, rgb)
    return c


def combo_check():
    c = Canvas(12, 10)
    stroke(c, [(1.5, 5), (4.5, 8), (10.5, 1.5)], 2.0, WHITE)
    return c


BUILT_IN = (
    ("CloseButtonDown.png", lambda: close_button(True)),
    ("CloseButton.png", lambda: close_button(False)),
)

RESOURCES = (
    ("filebrowser/file-folder.png", folder),
    *((f"filebrowser/file-{kind}.png", (lambda k=kind: page(k))) for kind in KIND_COLOURS),
    ("filebrowser/up-directory.png", lambda: up_directory(ACCENT)),
    ("filebrowser/up-directory-hover.png", lambda: up_directory(HOVER)),
    ("shared/combo-check.png", combo_check),
)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    write_images(Path(sys.argv[1]), BUILT_IN)
    write_images(Path(sys.argv[2]), RESOURCES)


if __name__ == "__main__":
    main()
