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
import struct
import sys
import zlib
from pathlib import Path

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


class Canvas:
    def __init__(self, width, height):
        self.width = width
        self.height = height
        self.pixels = [[(0.0, 0.0, 0.0, 0.0)] * width for _ in range(height)]  # premultiplied

    def blend(self, x, y, rgb, alpha):
        if alpha <= 0.0:
            return
        r, g, b, a = self.pixels[y][x]
        k = 1.0 - alpha
        self.pixels[y][x] = (rgb[0] * alpha + r * k, rgb[1] * alpha + g * k, rgb[2] * alpha + b * k, alpha + a * k)

    def shade(self, distance, rgb, alpha=1.0, x0=0, y0=0, x1=None, y1=None):
        """Fills where distance(px, py) < 0 (pixel centres), with a one-pixel soft edge."""
        x1 = self.width if x1 is None else x1
        y1 = self.height if y1 is None else y1
        for y in range(max(0, y0), min(self.height, y1)):
            for x in range(max(0, x0), min(self.width, x1)):
                d = distance(x + 0.5, y + 0.5)
                coverage = min(1.0, max(0.0, 0.5 - d))
                self.blend(x, y, rgb if not callable(rgb) else rgb(x + 0.5, y + 0.5), alpha * coverage)

    def png(self):
        rows = bytearray()
        for row in self.pixels:
            rows.append(0)
            for r, g, b, a in row:
                if a <= 0.0:
                    rows += bytes(4)
                else:
                    rows += bytes(clamp(v / a) for v in (r, g, b)) + bytes([clamp(a * 255.0)])

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 6, 0, 0, 0)
        return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")


def clamp(v):
    return max(0, min(255, int(round(v))))


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def circle(cx, cy, radius):
    return lambda x, y: math.hypot(x - cx, y - cy) - radius


def ring(cx, cy, radius, width):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - radius) - width / 2.0


def rounded_rect(x0, y0, x1, y1, radius):
    cx, cy = (x0 + x1) / 2.0, (y0 + y1) / 2.0
    hx, hy = (x1 - x0) / 2.0 - radius, (y1 - y0) / 2.0 - radius

    def distance(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        return math.hypot(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0) - radius

    return distance


def arc(cx, cy, radius, width, start, span):
    """A stroked arc with round ends; angles run clockwise from twelve o'clock."""
    end_points = [(cx + radius * math.sin(a), cy - radius * math.cos(a)) for a in (start, start + span)]

    def distance(x, y):
        angle = math.atan2(x - cx, -(y - cy))
        rel = (angle - start) % (2.0 * math.pi)
        if rel <= span:
            return abs(math.hypot(x - cx, y - cy) - radius) - width / 2.0
        return min(math.hypot(x - px, y - py) for px, py in end_points) - width / 2.0

    return distance


def segment(ax, ay, bx, by, width):
    ex, ey = bx - ax, by - ay
    length2 = ex * ex + ey * ey

    def distance(x, y):
        t = max(0.0, min(1.0, ((x - ax) * ex + (y - ay) * ey) / length2))
        return math.hypot(ax + t * ex - x, ay + t * ey - y) - width / 2.0

    return distance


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
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    for name, draw in IMAGES.items():
        (out / name).write_bytes(draw().png())


if __name__ == "__main__":
    main()
