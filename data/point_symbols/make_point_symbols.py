#!/usr/bin/env python3
"""Draws the point layers' symbol assets into the program folder.

  zqMapFont.ttf            the map symbol font: 68 glyphs at codes 33 to 100,
                           reachable both as those codes and at U+F021..U+F064,
                           where symbol character sets address them
  resources/bitmap165.bmp  the symbol strip: 90 cells of 16 x 16, black and
                           white on a magenta key, 24-bit bottom-up
  resources/icon179.ico    the hit-test feedback icon: a red octagon, 16 x 16
                           in 16 colours
  icon16/*.ico             the default icon files, each a 16 x 16 and a
                           32 x 32 image
  bmp/Airplane3.bmp        the position marker of the GPS receiver and the
                           route movie: an arrow pointing up (north) on the
                           key colour 0x806040, 64 x 64, 24-bit

Every picture is computed here from simple geometry; nothing is read.
Each file is written beside its target and renamed into place.

Usage: make_point_symbols.py <program folder>
"""

import math
import os
import struct
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

# --- geometry shared by the font and the pictures --------------------------
# Shapes live in a unit square: u and v from -1 to 1, v pointing up.


def regular(n, radius, start_deg, cx=0.0, cy=0.0):
    return [(cx + radius * math.cos(math.radians(start_deg + 360.0 * i / n)),
             cy + radius * math.sin(math.radians(start_deg + 360.0 * i / n))) for i in range(n)]


def circle(radius, cx=0.0, cy=0.0):
    return regular(40, radius, 0.0, cx, cy)


def rect(u0, v0, u1, v1):
    return [(u0, v0), (u0, v1), (u1, v1), (u1, v0)]


def bar(u0, v0, u1, v1, width):
    """A straight stroke of that width between two points."""
    du, dv = u1 - u0, v1 - v0
    length = math.hypot(du, dv)
    nu, nv = -dv / length * width / 2, du / length * width / 2
    return [(u0 + nu, v0 + nv), (u1 + nu, v1 + nv), (u1 - nu, v1 - nv), (u0 - nu, v0 - nv)]


def star(radius):
    points = []
    for i in range(10):
        r = radius if i % 2 == 0 else radius / 2.63
        points.append((r * math.cos(math.radians(90 + 36 * i)), r * math.sin(math.radians(90 + 36 * i))))
    return points


def cross(radius, arm):
    a, r = arm, radius
    return [(-a, r), (a, r), (a, a), (r, a), (r, -a), (a, -a), (a, -r), (-a, -r), (-a, -a), (-r, -a), (-r, a),
            (-a, a)]


def scaled(points, factor):
    return [(u * factor, v * factor) for u, v in points]


# Frames: the outline a symbol sits in, as (outer polygon, inner polygon).
FRAMES = {
    "circle": (circle(0.92), circle(0.72)),
    "square": (rect(-0.85, -0.85, 0.85, 0.85), rect(-0.65, -0.65, 0.65, 0.65)),
    "triangle": (regular(3, 1.0, 90, 0, -0.15), regular(3, 0.62, 90, 0, -0.15)),
    "diamond": (regular(4, 1.0, 90), regular(4, 0.72, 90)),
    "hexagon": (regular(6, 0.95, 0), regular(6, 0.73, 0)),
    "house": ([(-0.8, -0.85), (-0.8, 0.2), (0.0, 0.95), (0.8, 0.2), (0.8, -0.85)],
              [(-0.6, -0.65), (-0.6, 0.1), (0.0, 0.68), (0.6, 0.1), (0.6, -0.65)]),
    "triangle_down": (regular(3, 1.0, 270, 0, 0.15), regular(3, 0.62, 270, 0, 0.15)),
    "star": (star(1.0), star(0.7)),
    "plain": (rect(-1, -1, 1, 1), rect(-0.8, -0.8, 0.8, 0.8)),
    "octagon": (regular(8, 1.0, 22.5), regular(8, 0.8, 22.5)),
    "none": (None, None),
}

# Marks drawn inside a frame, each a list of filled polygons.
MARKS = {
    "dot": [circle(0.3)],
    "hbar": [rect(-0.5, -0.12, 0.5, 0.12)],
    "vbar": [rect(-0.12, -0.5, 0.12, 0.5)],
    "plus": [rect(-0.5, -0.1, 0.5, 0.1), rect(-0.1, -0.5, 0.1, 0.5)],
    "x": [bar(-0.38, -0.38, 0.38, 0.38, 0.2), bar(-0.38, 0.38, 0.38, -0.38, 0.2)],
    "block": [rect(-0.3, -0.3, 0.3, 0.3)],
    "wedge": [regular(3, 0.38, 90)],
    "bars": [rect(-0.5, 0.1, 0.5, 0.28), rect(-0.5, -0.28, 0.5, -0.1)],
    "tee": [rect(-0.45, 0.22, 0.45, 0.4), rect(-0.1, -0.45, 0.1, 0.4)],
    "anchor": [rect(-0.1, -0.45, 0.1, 0.45), rect(-0.45, -0.45, 0.45, -0.27)],
}

FRAME_ORDER = ["circle", "square", "triangle", "diamond", "hexagon", "house"]
MARK_ORDER = ["dot", "hbar", "vbar", "plus", "x", "block", "wedge", "bars", "tee", "anchor"]

# --- the symbol font --------------------------------------------------------

EM = 1000
ASCENT = 800
DESCENT = 200
GLYPH_COUNT = 68
FIRST_CODE = 33
FONT_DATE = 3786912000  # 2024-01-01, seconds since 1904 as the head table counts


def font_glyph_shapes():
    """68 glyphs as (filled polygons, holes): framed marks, then the plain
    figures that close the list (white circle, square, triangle, cross and
    diamond, a circle with a dot, black square, triangle, cross, diamond)."""
    glyphs = []
    for frame in FRAME_ORDER:
        for mark in MARK_ORDER:
            outer, inner = FRAMES[frame]
            glyphs.append(([outer] + MARKS[mark], [inner]))
    glyphs = glyphs[:58]
    figures = [circle(0.9), rect(-0.8, -0.8, 0.8, 0.8), regular(3, 1.0, 90, 0, -0.15), cross(0.9, 0.3),
               regular(4, 1.0, 90)]
    holes = [circle(0.66), rect(-0.56, -0.56, 0.56, 0.56), regular(3, 0.55, 90, 0, -0.15), cross(0.66, 0.12),
             regular(4, 0.66, 90)]
    glyphs += [([f], [h]) for f, h in zip(figures, holes)]
    glyphs.append(([circle(0.9), circle(0.35)], [circle(0.66)]))
    glyphs += [([f], []) for f in figures[1:]]
    assert len(glyphs) == GLYPH_COUNT
    return glyphs


def signed_area(points):
    return sum(points[i][0] * points[(i + 1) % len(points)][1] - points[(i + 1) % len(points)][0] * points[i][1]
               for i in range(len(points))) / 2.0


def font_point(u, v):
    # The glyph's middle sits in the middle of the character cell, so a
    # character written with its cell centred on a point covers the point.
    return (round(EM / 2 + u * EM * 0.44), round((ASCENT - DESCENT) / 2 + v * EM * 0.44))


def draw_contour(pen, points, clockwise):
    pts = [font_point(u, v) for u, v in points]
    # TrueType fills clockwise contours; counter-clockwise ones cut holes.
    if (signed_area(pts) < 0) != clockwise:
        pts.reverse()
    pen.moveTo(pts[0])
    for p in pts[1:]:
        pen.lineTo(p)
    pen.closePath()


def build_font(path):
    names = [".notdef", "space"] + ["sym%02d" % i for i in range(GLYPH_COUNT)]
    builder = FontBuilder(EM, isTTF=True)
    # A fixed date keeps the font the same from build to build.
    builder.setupHead(unitsPerEm=EM, created=FONT_DATE, modified=FONT_DATE)
    builder.font.recalcTimestamp = False
    builder.setupGlyphOrder(names)
    cmap = {0x20: "space", 0xF020: "space"}
    for i in range(GLYPH_COUNT):
        cmap[FIRST_CODE + i] = names[2 + i]
        cmap[0xF000 + FIRST_CODE + i] = names[2 + i]
    builder.setupCharacterMap(cmap)

    glyphs = {}
    metrics = {}
    pen = TTGlyphPen(None)
    draw_contour(pen, rect(-0.8, -0.8, 0.8, 0.8), True)
    draw_contour(pen, rect(-0.6, -0.6, 0.6, 0.6), False)
    glyphs[".notdef"] = pen.glyph()
    glyphs["space"] = TTGlyphPen(None).glyph()
    for i, (fills, holes) in enumerate(font_glyph_shapes()):
        pen = TTGlyphPen(None)
        for polygon in fills:
            if polygon:
                draw_contour(pen, polygon, True)
        for polygon in holes:
            if polygon:
                draw_contour(pen, polygon, False)
        glyphs[names[2 + i]] = pen.glyph()
    builder.setupGlyf(glyphs)
    glyf = builder.font["glyf"]
    for name in names:
        glyph = glyf[name]
        glyph.recalcBounds(glyf)
        metrics[name] = (EM, getattr(glyph, "xMin", 0))
    builder.setupHorizontalMetrics(metrics)
    builder.setupHorizontalHeader(ascent=ASCENT, descent=-DESCENT)
    builder.setupNameTable({"familyName": "zqMapFont", "styleName": "Regular", "uniqueFontIdentifier": "zqMapFont",
                            "fullName": "zqMapFont", "psName": "zqMapFont", "version": "Version 1.0"})
    builder.setupOS2(sTypoAscender=ASCENT, sTypoDescender=-DESCENT, sTypoLineGap=0, usWinAscent=ASCENT,
                     usWinDescent=DESCENT, fsType=0, achVendID="ZQSF", usFirstCharIndex=0x20,
                     usLastCharIndex=0xF064)
    builder.setupPost()
    builder.save(path)


# --- pictures ---------------------------------------------------------------

MAGENTA = (255, 0, 255)
BLACK = (0, 0, 0)
WHITE = (255, 255, 255)


def inside(polygon, u, v):
    result = False
    j = len(polygon) - 1
    for i in range(len(polygon)):
        (ui, vi), (uj, vj) = polygon[i], polygon[j]
        if (vi > v) != (vj > v) and u < (uj - ui) * (v - vi) / (vj - vi) + ui:
            result = not result
        j = i
    return result


def raster(size, frame, mark, colors):
    """A size x size picture, top row first, of a frame (outline in the first
    colour, inside in the second) with a mark in the first colour; the third
    colour elsewhere."""
    ink, paper, key = colors
    outer, inner = FRAMES[frame]
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            u = (x + 0.5) / size * 2 - 1
            v = 1 - (y + 0.5) / size * 2
            if any(inside(p, u, v) for p in MARKS.get(mark, [])):
                row.append(ink)
            elif outer is None:
                row.append(key)
            elif inside(inner, u, v):
                row.append(paper)
            elif inside(outer, u, v):
                row.append(ink)
            else:
                row.append(key)
        rows.append(row)
    return rows


def strip_cells():
    """90 cells: nine frames, each with ten marks (the last frame bare marks
    on white)."""
    frames = FRAME_ORDER[:6] + ["triangle_down", "star", "plain"]
    cells = []
    for frame in frames:
        for mark in MARK_ORDER:
            cells.append(raster(16, frame, mark, (BLACK, WHITE, MAGENTA)))
    assert len(cells) == 90
    return cells


def bmp_bytes(width, height, rows_top_first):
    """A 24-bit uncompressed bottom-up BMP file."""
    stride = (width * 3 + 3) & ~3
    pixels = bytearray()
    for row in reversed(rows_top_first):
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        line += b"\0" * (stride - len(line))
        pixels += line
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 3780, 3780, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    return header + info + pixels


def build_strip():
    cells = strip_cells()
    rows = []
    for y in range(16):
        row = []
        for cell in cells:
            row += cell[y]
        rows.append(row)
    return bmp_bytes(16 * len(cells), 16, rows)


def and_mask(rows, transparent):
    size = len(rows)
    stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        line = bytearray(stride)
        for x, pixel in enumerate(row):
            if pixel == transparent:
                line[x // 8] |= 0x80 >> (x % 8)
        mask += line
    return mask


def icon_entry_32(rows, transparent):
    """One 32-bit image of an icon file: BMP header of doubled height, BGRA
    pixels bottom-up, then the AND mask."""
    size = len(rows)
    pixels = bytearray()
    for row in reversed(rows):
        for pixel in row:
            r, g, b = pixel
            pixels += bytes((b, g, r, 0 if pixel == transparent else 255))
    mask = and_mask(rows, transparent)
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    return size, 0, 32, info + pixels + mask


def icon_entry_4(rows, palette, transparent):
    """One 16-colour image of an icon file."""
    size = len(rows)
    stride = ((size * 4 + 31) // 32) * 4
    pixels = bytearray()
    for row in reversed(rows):
        line = bytearray(stride)
        for x, pixel in enumerate(row):
            index = palette.index(pixel)
            line[x // 2] |= index << (4 if x % 2 == 0 else 0)
        pixels += line
    mask = and_mask(rows, transparent)
    colors = b"".join(bytes((b, g, r, 0)) for r, g, b in palette + [BLACK] * (16 - len(palette)))
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, len(pixels) + len(mask), 0, 0, 16, 0)
    return size, 16, 4, info + colors + pixels + mask


def ico_bytes(entries):
    directory = struct.pack("<HHH", 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    body = bytearray()
    for size, colors, bits, data in entries:
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, colors, 0, 1, bits, len(data), offset)
        offset += len(data)
        body += data
    return directory + body


def build_feedback_icon():
    red, white, key = (220, 0, 0), (255, 255, 255), (0, 0, 0)
    rows = raster(16, "octagon", "", (white, red, key))
    # The rim white, the face red, a white bar across the face.
    rows = [[white if p == white else p for p in row] for row in rows]
    for y in (7, 8):
        for x in range(4, 12):
            rows[y][x] = white
    return ico_bytes([icon_entry_4(rows, [key, red, white], key)])


# Default icon files: name, frame, mark and the colours of ink and paper.
ICON_FILES = [
    ("001県庁C.ico", "circle", "block", (0, 0, 160), (255, 255, 255)),
    ("002町村役場C.ico", "circle", "dot", (0, 96, 0), (255, 255, 255)),
    ("003警察署C.ico", "circle", "x", (0, 0, 0), (255, 255, 255)),
    ("004郵便局C.ico", "square", "tee", (200, 0, 0), (255, 255, 255)),
    ("005病院C.ico", "square", "plus", (200, 0, 0), (255, 255, 255)),
    ("006学校C.ico", "house", "bars", (96, 48, 0), (255, 255, 224)),
    ("007港C.ico", "circle", "anchor", (0, 64, 160), (255, 255, 255)),
]


def build_icon_file(frame, mark, ink, paper):
    key = (1, 2, 3)
    return ico_bytes([icon_entry_32(raster(size, frame, mark, (ink, paper, key)), key) for size in (16, 32)])


# Red 0x40, green 0x60, blue 0x80: the colour the layers key out.
MARKER_KEY = (0x40, 0x60, 0x80)
MARKER_ARROW = [(0.0, 0.92), (0.62, -0.78), (0.0, -0.38), (-0.62, -0.78)]


def build_marker():
    """A dark red arrow with a white rim, pointing up; the layers turn it
    to the heading."""
    size = 64
    inner = scaled(MARKER_ARROW, 0.82)
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            u = (x + 0.5) / size * 2 - 1
            v = 1 - (y + 0.5) / size * 2
            if inside(inner, u, v + 0.06):
                row.append((200, 0, 0))
            elif inside(MARKER_ARROW, u, v):
                row.append(WHITE)
            else:
                row.append(MARKER_KEY)
        rows.append(row)
    return bmp_bytes(size, size, rows)


# --- output -----------------------------------------------------------------


def write_atomically(path, write):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    temp = path + ".tmp"
    write(temp)
    os.replace(temp, path)


def write_bytes(path, data):
    def write(temp):
        with open(temp, "wb") as f:
            f.write(data)
    write_atomically(path, write)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_point_symbols.py <program folder>")
    folder = sys.argv[1]
    write_atomically(os.path.join(folder, "zqMapFont.ttf"), build_font)
    write_bytes(os.path.join(folder, "resources", "bitmap165.bmp"), build_strip())
    write_bytes(os.path.join(folder, "resources", "icon179.ico"), build_feedback_icon())
    for name, frame, mark, ink, paper in ICON_FILES:
        write_bytes(os.path.join(folder, "icon16", name), build_icon_file(frame, mark, ink, paper))
    write_bytes(os.path.join(folder, "bmp", "Airplane3.bmp"), build_marker())


if __name__ == "__main__":
    main()
