#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Draws the program's two icons and writes them as Windows icon files and desktop PNGs.

    tools/make_icons.py [OUTPUT_DIR]      (default: the repository's assets/ folder)

Writes OUTPUT_DIR/otboy.ico (16, 32 and 48 px, 256 colours), OUTPUT_DIR/music.ico (32, 16 and 48 px,
16 colours), the same pictures as PNG (OUTPUT_DIR/icons/hicolor/NxN/apps/otboy.png, which the desktop
and the program's own windows show, and OUTPUT_DIR/music-N.png); the .ico files serve the Windows
build. Standard library only, and the output
is byte-for-byte the same on every run, so the committed files can be checked against it.
"""

import math
import os
import struct
import sys
import zlib

SAMPLES = 4  # samples per pixel edge; inner edges are smoothed, the outline stays binary


class Canvas:
    """A square picture kept as SAMPLES x SAMPLES colour samples per pixel (None = transparent)."""

    def __init__(self, size):
        self.size = size
        self.n = size * SAMPLES
        self.samples = [None] * (self.n * self.n)

    def fill(self, inside, colour, box=None):
        """Paints every sample whose centre (in pixel units) satisfies inside(x, y).

        colour is an (r, g, b) tuple or a function of (x, y) giving one; box, or else the shape's
        own box attribute, limits the samples tried."""
        box = box or getattr(inside, "box", None)
        x0, y0, x1, y1 = box if box else (0, 0, self.size, self.size)
        sx0 = max(0, int(math.floor(x0 * SAMPLES)))
        sy0 = max(0, int(math.floor(y0 * SAMPLES)))
        sx1 = min(self.n, int(math.ceil(x1 * SAMPLES)))
        sy1 = min(self.n, int(math.ceil(y1 * SAMPLES)))
        for sy in range(sy0, sy1):
            y = (sy + 0.5) / SAMPLES
            row = sy * self.n
            for sx in range(sx0, sx1):
                x = (sx + 0.5) / SAMPLES
                if inside(x, y):
                    self.samples[row + sx] = colour(x, y) if callable(colour) else colour

    def pixel(self, px, py, colour):
        """Paints one whole pixel (None clears it)."""
        if 0 <= px < self.size and 0 <= py < self.size:
            for sy in range(py * SAMPLES, (py + 1) * SAMPLES):
                for sx in range(px * SAMPLES, (px + 1) * SAMPLES):
                    self.samples[sy * self.n + sx] = colour

    def resolve(self):
        """Rows of pixels, each (r, g, b) or None; a pixel at least half covered is opaque."""
        rows = []
        per_pixel = SAMPLES * SAMPLES
        for py in range(self.size):
            row = []
            for px in range(self.size):
                got = []
                for sy in range(py * SAMPLES, (py + 1) * SAMPLES):
                    base = sy * self.n
                    for sx in range(px * SAMPLES, (px + 1) * SAMPLES):
                        c = self.samples[base + sx]
                        if c is not None:
                            got.append(c)
                if 2 * len(got) < per_pixel:
                    row.append(None)
                else:
                    row.append(tuple((sum(c[i] for c in got) + len(got) // 2) // len(got)
                                     for i in range(3)))
            rows.append(row)
        return rows


# ---- shapes, all in pixel units -------------------------------------------------------------


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r_out, r_in):
    return lambda x, y: r_in * r_in < (x - cx) ** 2 + (y - cy) ** 2 <= r_out * r_out


def polygon(points):
    def inside(x, y):
        hit = False
        j = len(points) - 1
        for i in range(len(points)):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                hit = not hit
            j = i
        return hit

    inside.box = (min(p[0] for p in points), min(p[1] for p in points),
                  max(p[0] for p in points), max(p[1] for p in points))
    return inside


def segment_distance(x, y, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length2))
    return math.hypot(x - (ax + t * dx), y - (ay + t * dy))


def thick_path(points, width):
    half = width / 2.0
    pairs = list(zip(points, points[1:]))

    def inside(x, y):
        return any(segment_distance(x, y, a[0], a[1], b[0], b[1]) <= half for a, b in pairs)

    # Only the samples near the path are tried: measuring every sample is slow.
    inside.box = (min(p[0] for p in points) - half, min(p[1] for p in points) - half,
                  max(p[0] for p in points) + half, max(p[1] for p in points) + half)
    return inside


def bezier(p0, p1, p2, steps=24):
    out = []
    for i in range(steps + 1):
        t = i / steps
        u = 1 - t
        out.append((u * u * p0[0] + 2 * u * t * p1[0] + t * t * p2[0],
                    u * u * p0[1] + 2 * u * t * p1[1] + t * t * p2[1]))
    return out


def both(a, b):
    return lambda x, y: a(x, y) and b(x, y)


def rotated_rect(cx, cy, length, width, angle):
    """Rectangle centred at (cx, cy), its long side along angle (radians)."""
    ux, uy = math.cos(angle), math.sin(angle)
    vx, vy = -uy, ux
    hl, hw = length / 2.0, width / 2.0
    return polygon([(cx + ux * a + vx * b, cy + uy * a + vy * b)
                    for a, b in ((-hl, -hw), (hl, -hw), (hl, hw), (-hl, hw))])


def mix(a, b, t):
    t = max(0.0, min(1.0, t))
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


# ---- the program's icon: a globe with a network cable ---------------------------------------

OCEAN_LIGHT = (0x6c, 0xb8, 0xff)
OCEAN_DARK = (0x0e, 0x3c, 0xa8)
LAND_LIGHT = (0x7c, 0xe0, 0x4c)
LAND_DARK = (0x18, 0x80, 0x20)
GLOBE_RIM = (0x08, 0x20, 0x68)
CABLE = (0x8c, 0x8c, 0x94)
CABLE_LIGHT = (0xc4, 0xc4, 0xcc)
CABLE_EDGE = (0x40, 0x40, 0x48)
PLUG = (0xb4, 0xb4, 0xbc)
PLUG_LIGHT = (0xe4, 0xe4, 0xec)
CONTACT = (0xf0, 0xc8, 0x30)

# Land masses in globe units (-1..1, y down): the Americas on the left, Europe and Africa on the
# right, so that the disc reads as the Earth even when only a few pixels of each show.
LANDS = [
    [(-0.78, -0.50), (-0.50, -0.74), (-0.16, -0.80), (0.02, -0.62), (-0.12, -0.46),
     (-0.22, -0.20), (-0.40, -0.08), (-0.52, -0.20), (-0.74, -0.20), (-0.90, -0.30)],
    [(-0.40, -0.02), (-0.14, 0.04), (0.02, 0.22), (-0.04, 0.44), (-0.22, 0.70), (-0.32, 0.88),
     (-0.40, 0.62), (-0.48, 0.30)],
    [(0.26, -0.78), (0.52, -0.84), (0.70, -0.60), (0.56, -0.44), (0.78, -0.30), (0.82, -0.06),
     (0.64, 0.14), (0.52, 0.40), (0.36, 0.26), (0.30, 0.00), (0.18, -0.20), (0.30, -0.44)],
]


def draw_globe(size):
    c = Canvas(size)
    cx = cy = size * 0.44
    r = size * 0.42
    rim = max(1.0, size / 24.0)
    light_x, light_y = cx - r * 0.45, cy - r * 0.5

    def shade(light, dark):
        def colour(x, y):
            d = math.hypot(x - light_x, y - light_y) / (1.7 * r)
            return mix(light, dark, d)

        return colour

    box = (cx - r - 1, cy - r - 1, cx + r + 1, cy + r + 1)
    c.fill(disc(cx, cy, r), shade(OCEAN_LIGHT, OCEAN_DARK), box)
    inner = disc(cx, cy, r - rim)
    for land in LANDS:
        pts = [(cx + px * r, cy + py * r) for px, py in land]
        c.fill(both(polygon(pts), inner), shade(LAND_LIGHT, LAND_DARK), box)
    c.fill(ring(cx, cy, r, r - rim), GLOBE_RIM, box)

    # The cable comes in from the bottom; its plug lies across the globe's lower right, pointing
    # up and to the left into the globe.
    angle = math.radians(225)
    ux, uy = math.cos(angle), math.sin(angle)
    edge = max(1.0, size / 32.0)
    length, width = size * 0.32, size * 0.21
    pcx, pcy = size * 0.63, size * 0.63
    back = (pcx - ux * length / 2, pcy - uy * length / 2)
    boot_len = size * 0.10
    boot = (back[0] - ux * boot_len / 2, back[1] - uy * boot_len / 2)
    cable_start = (back[0] - ux * boot_len, back[1] - uy * boot_len)
    cable_w = max(2.0, size * 0.11)
    path = bezier(cable_start, (size * 0.94, size * 0.94), (size * 0.88, size * 1.08))
    c.fill(thick_path(path, cable_w + 2 * edge), CABLE_EDGE)
    c.fill(thick_path(path, cable_w), CABLE)
    if size >= 32:  # a shine along the cable, and the strain relief boot behind the plug
        c.fill(thick_path([(x - cable_w * 0.18, y - cable_w * 0.12) for x, y in path],
                          cable_w * 0.3), CABLE_LIGHT)
        boot_w = width * 0.72
        c.fill(rotated_rect(boot[0], boot[1], boot_len + 2 * edge, boot_w + 2 * edge, angle),
               CABLE_EDGE)
        c.fill(rotated_rect(boot[0], boot[1], boot_len, boot_w, angle), CABLE)
    c.fill(rotated_rect(pcx, pcy, length + 2 * edge, width + 2 * edge, angle), CABLE_EDGE)
    c.fill(rotated_rect(pcx, pcy, length, width, angle),
           lambda x, y: mix(PLUG_LIGHT, PLUG, ((x - pcx) - (y - pcy)) / width + 0.5))
    # gold contacts at the plug's front end
    contact_len = max(1.0, length * 0.24)
    ccx = pcx + ux * (length - contact_len) / 2
    ccy = pcy + uy * (length - contact_len) / 2
    c.fill(rotated_rect(ccx, ccy, contact_len, width * 0.7, angle), CONTACT)
    return c.resolve()


# ---- the picture button's icon: notes and a sharp on a staff -------------------------------


BLACK = (0, 0, 0)
STAFF = (128, 128, 128)


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x < x1 and y0 <= y < y1


def ellipse(cx, cy, rx, ry, angle):
    ca, sa = math.cos(angle), math.sin(angle)

    def inside(x, y):
        dx, dy = x - cx, y - cy
        u, v = dx * ca + dy * sa, -dx * sa + dy * ca
        return (u / rx) ** 2 + (v / ry) ** 2 <= 1.0

    return inside


# At 16 px drawn shapes blur into each other, so the small picture is drawn pixel by pixel:
# "#" a black note or sharp, "-" a staff line, "." transparent.
MUSIC_16 = [
    ".............##.",
    "...........####.",
    ".........####.#.",
    "----#----##---#-",
    ".#..#....#....#.",
    ".#..##...#....#.",
    "-#####---#----#-",
    "#####....#..###.",
    "##..#....#.###..",
    "-#--##---#------",
    ".#####.###......",
    "#####.###.......",
    "##--#-----------",
    ".#..#...........",
    ".#..............",
    "----------------",
]


def draw_music(size):
    c = Canvas(size)
    if size == 16:
        for y, line in enumerate(MUSIC_16):
            for x, ch in enumerate(line):
                c.pixel(x, y, {"#": BLACK, "-": STAFF}.get(ch))
        return c.resolve()
    if size not in (32, 48):
        raise ValueError("the music picture is drawn at 16, 32 and 48 px only")
    # Drawn for 32 px and scaled; the staff lines stay one pixel thick and evenly spaced.
    k = size / 32
    gap = round(5 * k)
    lines = [round(8 * k) + i * gap for i in range(5)]  # rows of the staff lines
    for y in lines:
        c.fill(rect(0, y, size, y + 1), STAFF)
    # the sharp: two upright strokes and two thick bars rising to the right
    stroke = max(1, round(k))
    c.fill(rect(round(4 * k), round(9 * k), round(4 * k) + stroke, round(29 * k)), BLACK)
    c.fill(rect(round(8 * k), round(7 * k), round(8 * k) + stroke, round(27 * k)), BLACK)
    for yb in (15 * k, 22 * k):
        c.fill(polygon([(1.5 * k, yb + 1.5 * k), (11.5 * k, yb - 1.5 * k), (11.5 * k, yb + 1.5 * k),
                        (1.5 * k, yb + 4.5 * k)]), BLACK)
    # two eighth notes joined by a beam, the first on the fourth line, the second on the third
    stem_w, stem_len, beam = 1.5 * k, 16 * k, 3.5 * k
    rx, ry = 3.4 * k, 2.4 * k
    stem_tops = []
    for hx, hy in ((16 * k, lines[3] + 0.5), (26 * k, lines[2] + 0.5)):
        c.fill(ellipse(hx, hy, rx, ry, math.radians(-25)), BLACK)
        sx = hx + rx - 1.0 * k
        c.fill(rect(sx, hy - stem_len, sx + stem_w, hy), BLACK)
        stem_tops.append((sx, hy - stem_len))
    (ax, ay), (bx, by) = stem_tops
    bx += stem_w
    c.fill(polygon([(ax, ay), (bx, by), (bx, by + beam), (ax, ay + beam)]), BLACK)
    return c.resolve()


# ---- palettes -------------------------------------------------------------------------------

VGA16 = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
         (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
         (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]


def median_cut(colours, count):
    """Up to count colours standing for the given (r, g, b) list, by splitting the widest box."""
    boxes = [sorted(set(colours))]
    while len(boxes) < count:
        best, best_span, best_channel = None, 0, 0
        for i, box in enumerate(boxes):
            if len(box) < 2:
                continue
            for ch in range(3):
                span = max(p[ch] for p in box) - min(p[ch] for p in box)
                if span > best_span:
                    best, best_span, best_channel = i, span, ch
        if best is None:
            break
        box = sorted(boxes.pop(best), key=lambda p: (p[best_channel], p))
        half = len(box) // 2
        boxes += [box[:half], box[half:]]
    return sorted(tuple(sum(p[i] for p in box) // len(box) for i in range(3)) for box in boxes)


def nearest(palette, colour):
    return min(range(len(palette)),
               key=lambda i: (sum((palette[i][k] - colour[k]) ** 2 for k in range(3)), i))


def indexed(rows, bits):
    """(palette, index rows) for a picture; transparent pixels get index 0, which is black."""
    if bits == 4:
        palette = list(VGA16)
    else:
        used = sorted({p for row in rows for p in row if p is not None} - {(0, 0, 0)})
        if len(used) > 255:
            used = [p for p in median_cut(used, 255) if p != (0, 0, 0)]
        palette = [(0, 0, 0)] + used
        palette += [(0, 0, 0)] * ((1 << bits) - len(palette))
    cache = {}
    out = []
    for row in rows:
        line = []
        for p in row:
            if p is None:
                line.append(0)
            else:
                if p not in cache:
                    cache[p] = nearest(palette, p)
                line.append(cache[p])
        out.append(line)
    return palette, out


def quantised(rows, bits):
    """The picture as it will show: every opaque pixel replaced by its palette colour."""
    palette, idx = indexed(rows, bits)
    return [[None if p is None else palette[i] for p, i in zip(row, irow)]
            for row, irow in zip(rows, idx)]


# ---- file formats ---------------------------------------------------------------------------


def packed_row(values, bits):
    """One bitmap row packed at bits per pixel, padded to 32 bits."""
    out = bytearray()
    acc, n = 0, 0
    for v in values:
        acc = (acc << bits) | v
        n += bits
        if n == 8:
            out.append(acc)
            acc, n = 0, 0
    if n:
        out.append(acc << (8 - n))
    while len(out) % 4:
        out.append(0)
    return bytes(out)


def ico_image(rows, bits):
    size = len(rows)
    palette, idx = indexed(rows, bits)
    xor = b"".join(packed_row(idx[y], bits) for y in reversed(range(size)))
    mask = b"".join(packed_row([1 if p is None else 0 for p in rows[y]], 1)
                    for y in reversed(range(size)))
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, bits, 0, len(xor) + len(mask), 0,
                         0, 1 << bits, 0)
    colours = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    return header + colours + xor + mask


def ico_file(images):
    """images: list of (rows, bits)."""
    blobs = [ico_image(rows, bits) for rows, bits in images]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for (rows, bits), blob in zip(images, blobs):
        size = len(rows)
        out += struct.pack("<BBBBHHII", size % 256, size % 256, (1 << bits) % 256, 0, 1, bits,
                           len(blob), offset)
        offset += len(blob)
    return out + b"".join(blobs)


def png_file(rows):
    size = len(rows)
    raw = bytearray()
    for row in rows:
        raw.append(0)
        for p in row:
            raw += bytes((0, 0, 0, 0)) if p is None else bytes((p[0], p[1], p[2], 255))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, os.pardir, "assets")
    globes = {s: draw_globe(s) for s in (16, 32, 48)}
    write(os.path.join(out, "otboy.ico"), ico_file([(globes[s], 8) for s in (16, 32, 48)]))
    for s in (16, 32, 48):
        write(os.path.join(out, "icons", "hicolor", "%dx%d" % (s, s), "apps", "otboy.png"),
              png_file(quantised(globes[s], 8)))
    staves = {s: draw_music(s) for s in (32, 16, 48)}
    write(os.path.join(out, "music.ico"), ico_file([(staves[s], 4) for s in (32, 16, 48)]))
    # The same pictures as PNG, which Qt reads without an image plugin.
    for s in (16, 32, 48):
        write(os.path.join(out, "music-%d.png" % s), png_file(quantised(staves[s], 4)))


if __name__ == "__main__":
    main()
