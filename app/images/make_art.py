#!/usr/bin/env python3
"""Draws the application's icons (our own plain art) and writes images.qrc.

Run from this folder: python3 make_art.py. Needs only the Python standard
library; the PNG files are rasterised here, the SVG files are written as text.
"""
import math
import struct
import zlib

# ---------------------------------------------------------------- PNG output


def write_png(path, w, h, pixels):
    raw = bytearray()
    for y in range(h):
        raw.append(0)
        for x in range(w):
            raw.extend(pixels[y * w + x])

    def chunk(tag, data):
        return struct.pack('>I', len(data)) + tag + data + struct.pack('>I', zlib.crc32(tag + data) & 0xffffffff)

    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n')
        f.write(chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0)))
        f.write(chunk(b'IDAT', zlib.compress(bytes(raw), 9)))
        f.write(chunk(b'IEND', b''))


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [(0, 0, 0, 0)] * (w * h)

    def put(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y * self.w + x] = c

    def fill(self, inside, c):
        for y in range(self.h):
            for x in range(self.w):
                if inside(x + 0.5, y + 0.5):
                    self.put(x, y, c)

    def rounded(self, x0, y0, x1, y1, r, c):
        def inside(x, y):
            if not (x0 <= x <= x1 and y0 <= y <= y1):
                return False
            cx = min(max(x, x0 + r), x1 - r)
            cy = min(max(y, y0 + r), y1 - r)
            return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
        self.fill(inside, c)

    def circle(self, cx, cy, r, c, ring=0):
        inner = r - ring if ring else 0

        def inside(x, y):
            d = (x - cx) ** 2 + (y - cy) ** 2
            return inner * inner <= d <= r * r
        self.fill(inside, c)

    def line(self, x0, y0, x1, y1, width, c):
        def inside(x, y):
            dx, dy = x1 - x0, y1 - y0
            t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / float(dx * dx + dy * dy or 1)))
            return (x - x0 - t * dx) ** 2 + (y - y0 - t * dy) ** 2 <= (width / 2.0) ** 2
        self.fill(inside, c)

    def poly(self, pts, c):
        def inside(x, y):
            n, odd = len(pts), False
            for i in range(n):
                (xa, ya), (xb, yb) = pts[i], pts[(i + 1) % n]
                if (ya > y) != (yb > y) and x < (xb - xa) * (y - ya) / (yb - ya) + xa:
                    odd = not odd
            return odd
        self.fill(inside, c)

    def save(self, path):
        write_png(path, self.w, self.h, self.px)


WHITE = (255, 255, 255, 255)
BLACK = (20, 20, 20, 255)

PALETTE = [(33, 102, 172), (27, 120, 55), (178, 24, 43), (118, 42, 131), (224, 130, 20),
           (1, 133, 113), (140, 81, 10), (64, 64, 64), (197, 27, 125), (53, 151, 143)]


def badge(name, size, index, glyph):
    """A rounded tile in a colour of the palette with a white glyph."""
    w, h = size
    c = Canvas(w, h)
    r, g, b = PALETTE[index % len(PALETTE)]
    s = min(w, h)
    c.rounded(1, 1, w - 1, h - 1, s * 0.18, (r, g, b, 255))
    glyph(c, w, h)
    c.save(name)


def g_circle(c, w, h):
    c.circle(w / 2, h / 2, min(w, h) * 0.28, WHITE, ring=min(w, h) * 0.08)


def g_dot(c, w, h):
    c.circle(w / 2, h / 2, min(w, h) * 0.18, WHITE)


def g_bars(c, w, h):
    for i, f in enumerate((0.3, 0.6, 0.45, 0.75)):
        x = w * (0.2 + i * 0.16)
        c.rounded(x, h * (0.85 - f * 0.8), x + w * 0.1, h * 0.82, 1, WHITE)


def g_cross(c, w, h):
    c.line(w * 0.25, h / 2, w * 0.75, h / 2, max(2, w * 0.1), WHITE)
    c.line(w / 2, h * 0.25, w / 2, h * 0.75, max(2, w * 0.1), WHITE)


def g_triangle(c, w, h):
    c.poly([(w * 0.35, h * 0.25), (w * 0.35, h * 0.75), (w * 0.75, h * 0.5)], WHITE)


def g_square(c, w, h):
    c.rounded(w * 0.3, h * 0.3, w * 0.7, h * 0.7, 2, WHITE)


def g_wave(c, w, h):
    pts = [(w * (0.15 + 0.7 * i / 20.0), h * (0.5 - 0.2 * math.sin(i / 20.0 * 2 * math.pi))) for i in range(21)]
    for a, b in zip(pts, pts[1:]):
        c.line(a[0], a[1], b[0], b[1], max(2, w * 0.07), WHITE)


GLYPHS = [g_circle, g_dot, g_bars, g_cross, g_triangle, g_square, g_wave]

PNG_64 = ["advance", "bb", "bitdepth", "blacklevel", "camera", "capture", "cg", "color", "cooling", "dfc",
          "exposure", "ffc", "flip", "fpnc", "heat", "histogram", "icon", "light", "misc", "mode",
          "record_start", "record_stop", "res", "sample", "show", "speed", "wb"]


def arrow(name, w, h, points_left):
    c = Canvas(w, h)
    if points_left:
        c.poly([(w * 0.8, h * 0.15), (w * 0.8, h * 0.85), (w * 0.2, h * 0.5)], (90, 90, 90, 255))
    else:
        c.poly([(w * 0.2, h * 0.15), (w * 0.2, h * 0.85), (w * 0.8, h * 0.5)], (90, 90, 90, 255))
    c.save(name)


def pen_sample(name, w, pattern):
    """A 4-pixel-high sample of a pen style: pattern is a list of (on, off) runs."""
    c = Canvas(w, 4)
    x = 0
    while x < w:
        for on, off in pattern:
            for i in range(on):
                if x + i < w:
                    c.put(x + i, 1, BLACK)
                    c.put(x + i, 2, BLACK)
            x += on + off
    c.save(name)


def make_pngs():
    for i, n in enumerate(PNG_64):
        glyph = GLYPHS[i % len(GLYPHS)]
        if n == "record_start":
            glyph = g_dot
        elif n == "record_stop":
            glyph = g_square
        elif n == "capture":
            glyph = g_circle
        elif n == "histogram":
            glyph = g_bars
        badge(n + ".png", (64, 64), i, glyph)
    badge("logo.png", (128, 128), 0, g_circle)
    badge("list.png", (73, 64), 1, g_bars)
    for n, closed in (("lock.png", True), ("unlock.png", False)):
        # Open: the shackle swung up and aside, the body lighter, so the two
        # read apart at the size of a table cell.
        colour = (90, 90, 90, 255) if closed else (160, 160, 160, 255)
        c = Canvas(40, 48)
        c.circle(20 if closed else 30, 20 if closed else 12, 11, colour, ring=4)
        c.rounded(6, 20, 34, 46, 4, colour)
        c.save(n)
    for n, g in (("collapse.png", "minus"), ("expansion.png", "plus")):
        c = Canvas(32, 32)
        c.line(8, 16, 24, 16, 3, (60, 60, 60, 255))
        if g == "plus":
            c.line(16, 8, 16, 24, 3, (60, 60, 60, 255))
        c.save(n)
    for n, open_eye in (("visible.png", True), ("hide.png", False)):
        c = Canvas(32, 32)
        c.fill(lambda x, y: ((x - 16) / 13.0) ** 2 + ((y - 16) / 7.0) ** 2 <= 1, (60, 60, 60, 255))
        c.fill(lambda x, y: ((x - 16) / 11.0) ** 2 + ((y - 16) / 5.0) ** 2 <= 1, WHITE)
        c.circle(16, 16, 4, (60, 60, 60, 255))
        if not open_eye:
            c.line(5, 27, 27, 5, 2.5, (178, 24, 43, 255))
        c.save(n)
    c = Canvas(32, 24)
    c.fill(lambda x, y: ((x - 16) / 13.0) ** 2 + ((y - 12) / 7.0) ** 2 <= 1, (150, 150, 150, 255))
    c.line(4, 22, 28, 2, 2.5, (178, 24, 43, 255))
    c.save("unvisible.png")
    for n in ("dragMoveCursor.png", "labelMoveCursor.png"):
        c = Canvas(32, 32)
        for (x0, y0, x1, y1) in ((16, 3, 16, 29), (3, 16, 29, 16)):
            c.line(x0, y0, x1, y1, 3, BLACK)
        for pts in (((16, 1), (11, 7), (21, 7)), ((16, 31), (11, 25), (21, 25)),
                    ((1, 16), (7, 11), (7, 21)), ((31, 16), (25, 11), (25, 21))):
            c.poly(list(pts), BLACK)
        if n.startswith("label"):
            c.rounded(19, 19, 31, 31, 2, (33, 102, 172, 255))
        c.save(n)
    c = Canvas(22, 31)
    c.poly([(11, 3), (2, 16), (20, 16)], (90, 90, 90, 255))
    c.rounded(7, 15, 15, 29, 1, (90, 90, 90, 255))
    c.save("up.png")
    arrow("left.png", 18, 41, True)
    arrow("right.png", 18, 41, False)
    c = Canvas(20, 15)
    c.rounded(1, 3, 19, 14, 2, (224, 170, 40, 255))
    c.rounded(1, 1, 9, 5, 1, (224, 170, 40, 255))
    c.line(6, 6, 14, 12, 1.5, (178, 24, 43, 255))
    c.line(14, 6, 6, 12, 1.5, (178, 24, 43, 255))
    c.save("folderx.png")
    pen_sample("line_solid.png", 92, [(92, 0)])
    pen_sample("line_dashed.png", 92, [(8, 4)])
    pen_sample("line_dotted.png", 94, [(2, 2)])
    pen_sample("line_dash_dot.png", 94, [(8, 3), (2, 3)])
    pen_sample("line_dash_dot_dot.png", 94, [(8, 3), (2, 3), (2, 3)])

# ---------------------------------------------------------------- SVG output


def svg(path, body, box=64, stroke="#2166ac"):
    with open(path, 'w') as f:
        f.write('<svg xmlns="http://www.w3.org/2000/svg" width="%s" height="%s" viewBox="0 0 %s %s">\n'
                % (box, box, box, box))
        f.write('<g fill="none" stroke="%s" stroke-width="%s" stroke-linecap="round" stroke-linejoin="round">\n'
                % (stroke, box / 16.0))
        f.write(body)
        f.write('\n</g>\n</svg>\n')


TOP_SVG = {
    "about.svg": '<circle cx="32" cy="32" r="26"/><line x1="32" y1="28" x2="32" y2="46"/><circle cx="32" cy="18" r="1.5" fill="#2166ac"/>',
    "acstart.svg": '<circle cx="32" cy="32" r="26"/><polyline points="32,14 32,32 44,40"/><polygon points="52,50 60,56 52,62" fill="#1b7837" stroke="#1b7837"/>',
    "acstop.svg": '<circle cx="32" cy="32" r="26"/><polyline points="32,14 32,32 44,40"/><rect x="48" y="48" width="12" height="12" fill="#b2182b" stroke="#b2182b"/>',
    "edf.svg": None,
    "evf.svg": '<rect x="6" y="14" width="28" height="22"/><rect x="30" y="28" width="28" height="22"/>',
    "open.svg": '<path d="M6 18 h18 l6 6 h28 v30 h-52 z"/>',
    "qsave.svg": '<path d="M10 8 h36 l8 8 v40 h-44 z"/><polyline points="30,22 24,34 34,34 28,46" stroke="#e08214"/>',
    "save.svg": '<path d="M10 8 h36 l8 8 v40 h-44 z"/><rect x="20" y="8" width="20" height="14"/><rect x="18" y="36" width="28" height="20"/>',
    "set.svg": '<circle cx="32" cy="32" r="9"/><circle cx="32" cy="32" r="22" stroke-dasharray="8 6"/>',
}


def make_svgs():
    for name, body in TOP_SVG.items():
        if body is not None:
            svg(name, body)
    svg("edf.svg", '<rect x="10" y="12" width="60" height="12"/><rect x="10" y="34" width="60" height="12"/>'
        '<rect x="10" y="56" width="60" height="12"/>', box=80)
    svg("close.svg", '<line x1="224" y1="224" x2="800" y2="800"/><line x1="800" y1="224" x2="224" y2="800"/>',
        box=1024, stroke="#404040")
    for name, colour, start in (("vorelstart.svg", "#1b7837", True), ("vorelstop.svg", "#b2182b", False)):
        inner = ('<polygon points="90,70 90,157 165,113" fill="%s"/>' % colour if start
                 else '<rect x="78" y="78" width="70" height="70" fill="%s"/>' % colour)
        svg(name, '<circle cx="113.4" cy="113.4" r="100"/>' + inner, box=226.8, stroke=colour)


MEASURE_SVG = {
    "angle": '<polyline points="54,50 10,50 44,14"/>',
    "angle1": '<polyline points="54,50 10,50 44,14"/><path d="M24 50 a14 14 0 0 0 -4 -10"/>',
    "angle2": '<line x1="8" y1="50" x2="30" y2="40"/><line x1="34" y1="14" x2="56" y2="48"/>',
    "annulus": '<circle cx="32" cy="32" r="24"/><circle cx="32" cy="32" r="12"/>',
    "arbline": '<line x1="10" y1="52" x2="54" y2="12"/>',
    "arc": '<path d="M10 46 A26 26 0 0 1 54 46"/>',
    "arrow": '<line x1="10" y1="54" x2="52" y2="12"/><polyline points="34,12 52,12 52,30"/>',
    "calibration": '<line x1="8" y1="40" x2="56" y2="40"/><line x1="8" y1="30" x2="8" y2="50"/><line x1="56" y1="30" x2="56" y2="50"/><line x1="32" y1="34" x2="32" y2="46"/>',
    "circle": '<circle cx="32" cy="32" r="24"/>',
    "circle1": '<circle cx="32" cy="32" r="24"/><circle cx="32" cy="32" r="1.5"/>',
    "circle2": '<circle cx="32" cy="32" r="24"/><circle cx="8" cy="32" r="3"/><circle cx="56" cy="32" r="3"/>',
    "circle3": '<circle cx="32" cy="32" r="24"/><circle cx="8" cy="32" r="3"/><circle cx="56" cy="32" r="3"/><circle cx="32" cy="8" r="3"/>',
    "curve": '<path d="M8 48 C20 8, 44 56, 56 16"/>',
    "delete": '<path d="M14 18 h36 M26 18 v-6 h12 v6 M18 18 l4 38 h20 l4 -38"/>',
    "ellipse": '<ellipse cx="32" cy="32" rx="26" ry="16"/>',
    "export": '<path d="M12 8 h28 l10 10 v38 h-38 z"/><polyline points="24,36 32,44 40,36"/><line x1="32" y1="22" x2="32" y2="44"/>',
    "hline": '<line x1="8" y1="32" x2="56" y2="32"/>',
    "layerburn": '<polygon points="32,10 56,22 32,34 8,22"/><path d="M32 58 c-10 -6 -4 -14 0 -18 c4 4 10 12 0 18" stroke="#e08214"/>',
    "layernorm": '<polygon points="32,10 56,22 32,34 8,22"/><polyline points="8,34 32,46 56,34"/>',
    "parallel": '<line x1="8" y1="24" x2="56" y2="24"/><line x1="8" y1="42" x2="56" y2="42"/>',
    "point": '<circle cx="32" cy="32" r="4" fill="#2166ac"/><line x1="32" y1="12" x2="32" y2="22"/><line x1="32" y1="42" x2="32" y2="52"/>',
    "polygon": '<polygon points="32,8 56,26 46,56 18,56 8,26"/>',
    "rectangle": '<rect x="8" y="16" width="48" height="32"/>',
    "scalebar": '<line x1="8" y1="44" x2="56" y2="44"/><line x1="8" y1="36" x2="8" y2="52"/><line x1="56" y1="36" x2="56" y2="52"/><line x1="20" y1="24" x2="44" y2="24"/>',
    "select": '<polygon points="16,8 16,50 28,40 36,56 42,53 34,37 48,36"/>',
    "text": '<line x1="14" y1="12" x2="50" y2="12"/><line x1="32" y1="12" x2="32" y2="54"/>',
    "twoCircles": '<circle cx="22" cy="32" r="14"/><circle cx="42" cy="32" r="14"/>',
    "twoCircles1": '<circle cx="22" cy="32" r="14"/><circle cx="42" cy="32" r="14"/><line x1="22" y1="32" x2="42" y2="32"/>',
    "twoCircles2": '<circle cx="20" cy="32" r="12"/><circle cx="46" cy="32" r="12"/><circle cx="8" cy="32" r="2"/><circle cx="58" cy="32" r="2"/>',
    "twoParallel": '<line x1="8" y1="18" x2="56" y2="18"/><line x1="8" y1="30" x2="56" y2="30"/><line x1="8" y1="46" x2="56" y2="46"/>',
    "vline": '<line x1="32" y1="8" x2="32" y2="56"/>',
    "vtline": '<line x1="8" y1="50" x2="56" y2="50"/><line x1="32" y1="50" x2="32" y2="10"/><polyline points="32,42 40,42 40,50"/>',
    "vtline1": '<line x1="8" y1="50" x2="56" y2="50"/><line x1="32" y1="50" x2="32" y2="10"/><circle cx="32" cy="10" r="3"/>',
    "vtline2": '<line x1="8" y1="50" x2="56" y2="50"/><line x1="20" y1="30" x2="52" y2="10"/><line x1="36" y1="50" x2="36" y2="20"/>',
}


def make_measure():
    for name, body in MEASURE_SVG.items():
        svg("measure/" + name + ".svg", body)


def write_qrc():
    files = sorted(TOP_SVG) + ["close.svg", "vorelstart.svg", "vorelstop.svg"]
    files += [n + ".png" for n in PNG_64] + [
        "logo.png", "list.png", "lock.png", "unlock.png", "collapse.png", "expansion.png", "hide.png",
        "visible.png", "dragMoveCursor.png", "labelMoveCursor.png", "unvisible.png", "up.png", "left.png",
        "right.png", "folderx.png", "line_solid.png", "line_dashed.png", "line_dotted.png",
        "line_dash_dot.png", "line_dash_dot_dot.png"]
    files += ["measure/" + n + ".svg" for n in sorted(MEASURE_SVG)]
    files = sorted(set(files))
    assert len(files) == 93, len(files)
    with open("images.qrc", "w") as f:
        f.write('<!DOCTYPE RCC><RCC version="1.0">\n<qresource prefix="/images">\n')
        for n in files:
            f.write('    <file>%s</file>\n' % n)
        f.write('</qresource>\n</RCC>\n')


if __name__ == "__main__":
    make_pngs()
    make_svgs()
    make_measure()
    write_qrc()
