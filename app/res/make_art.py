#!/usr/bin/env python3
"""Draws Tessaro's artwork at build time: the program icon (a green first-aid badge with a white cross, at
16, 32 and 48 pixels) and the banner bitmap (100x33, blue with the same badge), as plain ICO and BMP files."""
import struct
import sys


def badge_pixel(x, y, size):
    """RGBA of the badge at pixel (x, y): a green disc with a white cross and a soft edge."""
    c = (size - 1) / 2.0
    dx, dy = x - c, y - c
    r = size / 2.0 - 0.5
    d = (dx * dx + dy * dy) ** 0.5
    if d > r + 0.5:
        return (0, 0, 0, 0)
    alpha = 255 if d <= r - 0.5 else int(255 * (r + 0.5 - d))
    arm, half = size * 0.16, size * 0.32
    if (abs(dx) <= arm and abs(dy) <= half) or (abs(dy) <= arm and abs(dx) <= half):
        return (255, 255, 255, alpha)
    shade = int(40 * (dy / size))  # lighter at the top
    return (max(0, 30 - shade), min(255, 160 - shade), max(0, 70 - shade), alpha)


def icon_image(size):
    """One BITMAPINFOHEADER image: 32-bit BGRA rows bottom-up, then the 1-bit AND mask."""
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = []
    for y in reversed(range(size)):
        row = bytearray()
        for x in range(size):
            r, g, b, a = badge_pixel(x, y, size)
            row += bytes((b, g, r, a))
        rows.append(bytes(row))
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for y in reversed(range(size)):
        bits = bytearray(mask_stride)
        for x in range(size):
            if badge_pixel(x, y, size)[3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + b''.join(rows) + bytes(mask)


def write_ico(path, sizes):
    images = [icon_image(s) for s in sizes]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for s, img in zip(sizes, images):
        out += struct.pack('<BBBBHHII', s % 256, s % 256, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    with open(path, 'wb') as f:
        f.write(out + b''.join(images))


def banner_pixel(x, y, w, h):
    # Blue band darkening towards the bottom, with the badge at the left and three light stripes.
    base = (222, 239, 255)
    t = y / (h - 1)
    bg = (int(base[0] - 90 * t), int(base[1] - 70 * t), int(base[2] - 20 * t))
    size = h - 5
    bx, by = x - 3, y - 2
    if 0 <= bx < size and 0 <= by < size:
        r, g, b, a = badge_pixel(bx, by, size)
        if a:
            k = a / 255.0
            return tuple(int(c * k + d * (1 - k)) for c, d in zip((r, g, b), bg))
    for i, sx in enumerate((40, 58, 76)):
        if sx <= x < sx + 14 and 12 + i * 2 <= y < 20 + i * 2:
            return (255, 255, 255)
    return bg


def write_bmp(path, w, h):
    stride = (w * 3 + 3) & ~3
    pixels = bytearray()
    for y in reversed(range(h)):
        row = bytearray()
        for x in range(w):
            r, g, b = banner_pixel(x, y, w, h)
            row += bytes((b, g, r))
        row += bytes(stride - len(row))
        pixels += row
    info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    head = struct.pack('<2sIHHI', b'BM', 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    with open(path, 'wb') as f:
        f.write(head + info + pixels)


if __name__ == '__main__':
    out = sys.argv[1]
    write_ico(out + '/tessaro.ico', [16, 32, 48])
    write_bmp(out + '/banner.bmp', 100, 33)
