#!/usr/bin/env python3
"""Draws the three fader images of the knob and fader overlays as 8-bit RGBA PNG files.

    draw_fader_images.py <output folder>

Writes FaderCap.png (73 x 77), ThresholdArrow.png (106 x 61) and MinimalCap.png (110 x 18).
The overlays measure their drag length from these heights, so the sizes must not change.
Shapes are polygons rasterised with 4 x 4 supersampling; shadows are drawn first and the
shapes composited over them."""

import struct
import sys
import zlib
from pathlib import Path

SUB = 4

RED = (207, 31, 62)
LIGHT_RED = (242, 108, 99)
WHITE = (255, 255, 255)
GREY = (198, 206, 209)


class Canvas:
    def __init__(self, width, height):
        self.width = width
        self.height = height
        # premultiplied floats
        self.pixels = [[(0.0, 0.0, 0.0, 0.0) for _ in range(width)] for _ in range(height)]

    def blend(self, x, y, rgb, alpha):
        if alpha <= 0.0 or not (0 <= x < self.width and 0 <= y < self.height):
            return
        r, g, b, a = self.pixels[y][x]
        k = 1.0 - alpha
        self.pixels[y][x] = (rgb[0] * alpha + r * k, rgb[1] * alpha + g * k, rgb[2] * alpha + b * k, alpha + a * k)

    def fill_polygon(self, points, rgb, alpha=1.0):
        xs = [p[0] for p in points]
        ys = [p[1] for p in points]
        for y in range(max(0, int(min(ys)) - 1), min(self.height, int(max(ys)) + 2)):
            for x in range(max(0, int(min(xs)) - 1), min(self.width, int(max(xs)) + 2)):
                hits = 0
                for sy in range(SUB):
                    for sx in range(SUB):
                        if inside(points, x + (sx + 0.5) / SUB, y + (sy + 0.5) / SUB):
                            hits += 1
                self.blend(x, y, rgb, alpha * hits / (SUB * SUB))

    def fill_rect(self, x0, y0, x1, y1, rgb, alpha=1.0):
        """Fills the pixels x0..x1, y0..y1 (inclusive) exactly."""
        self.fill_polygon([(x0, y0), (x1 + 1, y0), (x1 + 1, y1 + 1), (x0, y1 + 1)], rgb, alpha)

    def soft_shadow(self, points, dx, dy, spread, strength):
        """A black shadow of the polygon moved by (dx, dy), fading out over `spread` pixels."""
        moved = [(x + dx, y + dy) for x, y in points]
        for y in range(self.height):
            for x in range(self.width):
                d = distance_outside(moved, x + 0.5, y + 0.5)
                if d < spread:
                    self.blend(x, y, (0, 0, 0), strength * (1.0 - d / spread) ** 2)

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


def inside(points, x, y):
    result = False
    j = len(points) - 1
    for i, (xi, yi) in enumerate(points):
        xj, yj = points[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            result = not result
        j = i
    return result


def distance_outside(points, x, y):
    if inside(points, x, y):
        return 0.0
    best = float("inf")
    j = len(points) - 1
    for i, (xi, yi) in enumerate(points):
        xj, yj = points[j]
        ex, ey = xi - xj, yi - yj
        length2 = ex * ex + ey * ey
        t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((x - xj) * ex + (y - yj) * ey) / length2))
        px, py = xj + t * ex - x, yj + t * ey - y
        best = min(best, (px * px + py * py) ** 0.5)
        j = i
    return best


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
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    for name, draw in (("FaderCap.png", fader_cap), ("ThresholdArrow.png", threshold_arrow), ("MinimalCap.png", minimal_cap)):
        (out / name).write_bytes(draw().png())


if __name__ == "__main__":
    main()
