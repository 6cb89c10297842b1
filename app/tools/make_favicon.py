#!/usr/bin/env python3
"""Draws the application icon (a yellow "Q" ring on a dark rounded square) and writes it as a
multi-size .ico with 32-bit BMP entries, or as PNG files for the desktop icon theme, using only
the standard library.

    python3 app/tools/make_favicon.py app/assets/favicon.ico
    python3 app/tools/make_favicon.py --png packaging/icons   # NxN/quorvel.png for each size
"""
import math
import os
import struct
import sys
import zlib

DARK = (0x1F, 0x29, 0x33)
YELLOW = (0xF2, 0xC1, 0x4E)
SIZES = (16, 32, 48, 64)
SAMPLES = 4  # per axis, for anti-aliased edges


def inside_rounded_square(x, y, radius):
    # Unit square [0,1]^2 with rounded corners.
    cx = min(max(x, radius), 1 - radius)
    cy = min(max(y, radius), 1 - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def on_q(x, y):
    # Ring centred slightly up-left, and a tail running down-right out of it.
    dx, dy = x - 0.47, y - 0.47
    r = math.hypot(dx, dy)
    if 0.20 <= r <= 0.31:
        return True
    # Tail: a thick segment from (0.55, 0.55) to (0.80, 0.80).
    ax, ay, bx, by = 0.56, 0.56, 0.80, 0.80
    t = max(0.0, min(1.0, ((x - ax) * (bx - ax) + (y - ay) * (by - ay)) / ((bx - ax) ** 2 + (by - ay) ** 2)))
    px, py = ax + t * (bx - ax), ay + t * (by - ay)
    return math.hypot(x - px, y - py) <= 0.065


def render(size):
    """Rows top to bottom of (r, g, b, a)."""
    rows = []
    for j in range(size):
        row = []
        for i in range(size):
            bg = fg = 0
            for sj in range(SAMPLES):
                for si in range(SAMPLES):
                    x = (i + (si + 0.5) / SAMPLES) / size
                    y = (j + (sj + 0.5) / SAMPLES) / size
                    if inside_rounded_square(x, y, 0.2):
                        if on_q(x, y):
                            fg += 1
                        else:
                            bg += 1
            n = SAMPLES * SAMPLES
            covered = bg + fg
            if covered == 0:
                row.append((0, 0, 0, 0))
                continue
            mix = [round((DARK[k] * bg + YELLOW[k] * fg) / covered) for k in range(3)]
            row.append((mix[0], mix[1], mix[2], round(255 * covered / n)))
        rows.append(row)
    return rows


def bmp_entry(size):
    rows = render(size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytearray()
    for row in reversed(rows):  # BMP rows run bottom-up
        for r, g, b, a in row:
            pixels += bytes((b, g, r, a))
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for i, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[i // 8] |= 0x80 >> (i % 8)
        mask += bits
    return header + bytes(pixels) + bytes(mask)


def main(path):
    entries = [bmp_entry(s) for s in SIZES]
    out = bytearray(struct.pack("<HHH", 0, 1, len(SIZES)))
    offset = 6 + 16 * len(SIZES)
    for size, data in zip(SIZES, entries):
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for data in entries:
        out += data
    with open(path, "wb") as f:
        f.write(out)


PNG_SIZES = (16, 24, 32, 48, 64, 128, 256)


def png(size):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = bytearray()
    for row in render(size):
        raw.append(0)  # filter: none
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + chunk(b"IEND", b""))


def write_pngs(folder):
    for size in PNG_SIZES:
        target = os.path.join(folder, f"{size}x{size}")
        os.makedirs(target, exist_ok=True)
        with open(os.path.join(target, "quorvel.png"), "wb") as f:
            f.write(png(size))


if __name__ == "__main__":
    if len(sys.argv) > 2 and sys.argv[1] == "--png":
        write_pngs(sys.argv[2])
    else:
        main(sys.argv[1] if len(sys.argv) > 1 else "favicon.ico")
