#!/usr/bin/env python3
"""Draws the message-box button borders, the application icon and the logo.

Run from anywhere; writes into resources/. Pure Python (zlib only) so that the output is
byte-for-byte reproducible on any machine.
"""
import math
import os
import struct
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources")


def write_png(path, width, height, pixels):
    """pixels: list of rows, each a list of (r, g, b, a) tuples."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(png)


def button(path, face_top, face_bottom, edge, highlight):
    """A 12 x 12 border image: a 1-pixel edge, a 1-pixel inner highlight and a vertical gradient face.

    Buttons use it with a 3-pixel stretched frame, so only the corners keep their shape."""
    size = 12
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            # Cut the outer corner pixels for a slightly rounded look.
            corner = (x in (0, size - 1)) and (y in (0, size - 1))
            if corner:
                row.append((0, 0, 0, 0))
            elif x in (0, size - 1) or y in (0, size - 1):
                row.append(edge + (255,))
            elif y == 1:
                row.append(highlight + (255,))
            else:
                t = (y - 2) / (size - 4)
                row.append(tuple(round(a + (b - a) * t) for a, b in zip(face_top, face_bottom)) + (255,))
        rows.append(row)
    write_png(path, size, size, rows)


def supersampled(width, height, shade, samples=4):
    """Renders shade(x, y) -> (r, g, b, a) floats in 0..1 with samples x samples antialiasing."""
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(samples):
                for sx in range(samples):
                    r, g, b, a = shade(x + (sx + 0.5) / samples, y + (sy + 0.5) / samples)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = samples * samples
            alpha = acc[3] / n
            if alpha > 0:
                colour = [c / acc[3] for c in acc[:3]]
            else:
                colour = [0.0, 0.0, 0.0]
            row.append(tuple(min(255, max(0, round(v * 255))) for v in colour + [alpha]))
        rows.append(row)
    return rows


def mark(u, v):
    """The Tonequill mark in unit coordinates (0..1): a dark rounded square holding three overlapping
    colour discs (the colours being matched) crossed by a light quill stroke. Returns (r, g, b, a)."""
    # Rounded square.
    radius = 0.18
    dx = max(abs(u - 0.5) - (0.5 - radius), 0.0)
    dy = max(abs(v - 0.5) - (0.5 - radius), 0.0)
    if dx * dx + dy * dy > radius * radius:
        return (0.0, 0.0, 0.0, 0.0)
    colour = [47 / 255, 47 / 255, 47 / 255]
    discs = (
        ((0.40, 0.42), (0.90, 0.35, 0.30)),
        ((0.60, 0.42), (0.35, 0.80, 0.45)),
        ((0.50, 0.60), (0.30, 0.50, 0.95)),
    )
    for (cx, cy), rgb in discs:
        if (u - cx) ** 2 + (v - cy) ** 2 < 0.2 ** 2:
            colour = [min(1.0, c * 0.45 + d * 0.75) for c, d in zip(colour, rgb)]
    # Quill: a thin slanted stroke from upper right to lower left.
    ax, ay, bx, by = 0.80, 0.14, 0.22, 0.86
    t = max(0.0, min(1.0, ((u - ax) * (bx - ax) + (v - ay) * (by - ay)) / ((bx - ax) ** 2 + (by - ay) ** 2)))
    px, py = ax + t * (bx - ax), ay + t * (by - ay)
    width = 0.045 * (1.0 - t) + 0.008
    if (u - px) ** 2 + (v - py) ** 2 < width * width:
        colour = [0.90, 0.92, 0.91]
    return (colour[0], colour[1], colour[2], 1.0)


def icon(path, size):
    write_png(path, size, size, supersampled(size, size, lambda x, y: mark(x / size, y / size)))


# Glyphs of the word "Tonequill" on a 5 x 7 grid, for the logo.
GLYPHS = {
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "o": [".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###."],
    "n": [".....", ".....", "####.", "#...#", "#...#", "#...#", "#...#"],
    "e": [".....", ".....", ".###.", "#...#", "#####", "#....", ".###."],
    "q": [".....", ".....", ".####", "#...#", "#...#", ".####", "....#"],
    "u": [".....", ".....", "#...#", "#...#", "#...#", "#..##", ".##.#"],
    "i": ["..#..", ".....", ".##..", "..#..", "..#..", "..#..", ".###."],
    "l": [".##..", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."],
}


def logo(path):
    height = 96
    cell = 8
    word = "Tonequill"
    text_width = len(word) * 6 * cell
    width = height + 24 + text_width
    top = (height - 7 * cell) // 2

    def shade(x, y):
        if x < height:
            return mark(x / height, y / height)
        gx = x - height - 24
        gy = y - top
        if gx < 0 or gy < 0 or gy >= 7 * cell:
            return (0.0, 0.0, 0.0, 0.0)
        index, column = divmod(int(gx // cell), 6)
        if index >= len(word) or column >= 5:
            return (0.0, 0.0, 0.0, 0.0)
        if GLYPHS[word[index]][int(gy // cell)][column] == "#":
            return (198 / 255, 213 / 255, 210 / 255, 1.0)
        return (0.0, 0.0, 0.0, 0.0)

    write_png(path, width, height, supersampled(width, height, shade, 2))


if __name__ == "__main__":
    button(os.path.join(ROOT, "gui", "button", "dark_normal.png"), (78, 78, 78), (58, 58, 58), (30, 30, 30),
           (104, 104, 104))
    button(os.path.join(ROOT, "gui", "button", "dark_pressed.png"), (36, 36, 36), (50, 50, 50), (20, 20, 20),
           (30, 30, 30))
    icon(os.path.join(ROOT, "images", "icon.png"), 256)
    logo(os.path.join(ROOT, "images", "Tonequill_Logo.png"))
