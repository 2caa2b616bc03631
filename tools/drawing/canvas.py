"""The canvas the image tools draw on, and the shapes they draw with.

Pixels are premultiplied floats, blended in drawing order and written as an 8-bit RGBA PNG
file. Shapes are either signed distances (negative inside, filled with a one-pixel soft edge by
Canvas.shade) or polygons (filled with SUB x SUB supersampling by Canvas.fill_polygon). Only
Python's standard library is used, so the output is the same on every machine."""

import math
import struct
import zlib

SUB = 4

WHITE = (255, 255, 255)


class Canvas:
    def __init__(self, width, height):
        self.width = width
        self.height = height
        self.pixels = [[(0.0, 0.0, 0.0, 0.0)] * width for _ in range(height)]  # premultiplied

    def blend(self, x, y, rgb, alpha):
        if alpha <= 0.0 or not (0 <= x < self.width and 0 <= y < self.height):
            return
        r, g, b, a = self.pixels[y][x]
        k = 1.0 - alpha
        self.pixels[y][x] = (rgb[0] * alpha + r * k, rgb[1] * alpha + g * k, rgb[2] * alpha + b * k, alpha + a * k)

    def shade(self, distance, rgb, alpha=1.0, x0=0, y0=0, x1=None, y1=None):
        """Fills where distance(px, py) < 0 (pixel centres), with a one-pixel soft edge.
        rgb may be a colour or a function of (px, py) giving one."""
        x1 = self.width if x1 is None else x1
        y1 = self.height if y1 is None else y1
        for y in range(max(0, y0), min(self.height, y1)):
            for x in range(max(0, x0), min(self.width, x1)):
                d = distance(x + 0.5, y + 0.5)
                coverage = min(1.0, max(0.0, 0.5 - d))
                self.blend(x, y, rgb if not callable(rgb) else rgb(x + 0.5, y + 0.5), alpha * coverage)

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


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


# Signed distances, for Canvas.shade.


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


# Polygons, for Canvas.fill_polygon.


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


def polygon_circle(cx, cy, r, n=48):
    return [(cx + r * math.cos(2 * math.pi * i / n), cy + r * math.sin(2 * math.pi * i / n)) for i in range(n)]


def stroke(c, points, width, rgb):
    """A polyline of the given width: one quad per segment, round-ish joins from small 12-sided discs."""
    h = width / 2.0
    for (x0, y0), (x1, y1) in zip(points, points[1:]):
        dx, dy = x1 - x0, y1 - y0
        length = math.hypot(dx, dy) or 1.0
        nx, ny = -dy / length * h, dx / length * h
        c.fill_polygon([(x0 + nx, y0 + ny), (x1 + nx, y1 + ny), (x1 - nx, y1 - ny), (x0 - nx, y0 - ny)], rgb)
    for x, y in points[1:-1]:
        c.fill_polygon(polygon_circle(x, y, h, 12), rgb)


def write_images(folder, images):
    """Draws each (relative path, draw function) pair into folder as a PNG file."""
    for name, draw in images:
        target = folder / name
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_bytes(draw().png())
