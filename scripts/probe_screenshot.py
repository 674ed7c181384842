#!/usr/bin/env python3
"""Checks a screenshot of the main window (Xvfb, 24-bit, no window frames) with the painter's pixel probes:
both bands, the lines under and over them, the button face beside them and the banner's corners.
usage: probe_screenshot.py SHOT.png BANNER.bmp   (exit 0 when every probe holds)"""
import struct
import subprocess
import sys

BAND = (222, 239, 255)
BLACK = (0, 0, 0)


def read_png(path):
    size = subprocess.run(['identify', '-format', '%w %h', path], check=True, capture_output=True, text=True)
    w, h = map(int, size.stdout.split())
    raw = subprocess.run(['convert', path, '-depth', '8', 'rgb:-'], check=True, capture_output=True).stdout
    return w, h, lambda x, y: tuple(raw[(y * w + x) * 3:(y * w + x) * 3 + 3])


def read_bmp(path):
    """A 24-bit bottom-up BMP, as make_art.py writes it."""
    data = open(path, 'rb').read()
    offset = struct.unpack_from('<I', data, 10)[0]
    w, h = struct.unpack_from('<ii', data, 18)
    stride = (w * 3 + 3) & ~3

    def at(x, y):
        i = offset + (h - 1 - y) * stride + x * 3
        b, g, r = data[i:i + 3]
        return (r, g, b)
    return w, h, at


def main():
    sw, sh, shot = read_png(sys.argv[1])
    bw, bh, banner = read_bmp(sys.argv[2])
    # The client area starts at the first band pixel; the top band's first row spans its width, and the bottom
    # band's last row is its last.
    origin = next(((x, y) for y in range(sh) for x in range(sw) if shot(x, y) == BAND), None)
    if not origin:
        print('probe: no band colour in the picture')
        return 1
    x0, y0 = origin
    w = next(x for x in range(x0, sw + 1) if x == sw or shot(x, y0) != BAND) - x0
    h = max(y for y in range(y0, sh) if shot(x0 + 4, y) == BAND) - y0 + 1
    px = lambda x, y: shot(x0 + x, y0 + y)
    face = px(4, 41)
    probes = [
        ('top band', 4, 20, BAND),
        ('top band, right end', w - 4, 38, BAND),
        ('line under the top band', 4, 40, BLACK),
        ('face above the bottom band', 4, h - 41, face),
        ('line over the bottom band', 4, h - 40, BLACK),
        ('bottom band', 4, h - 2, BAND),
        ('bottom band left of the banner', w - bw - 1, h - 20, BAND),
        ('banner, top-left corner', w - bw, h - bh, banner(0, 0)),
        ('banner, bottom-right corner', w - 1, h - 1, banner(bw - 1, bh - 1)),
    ]
    failed = 0
    print(f'probe: client area {w}x{h} at ({x0},{y0})')
    if face in (BAND, BLACK):
        print(f'probe FAILED: the face beside the bands is {face}')
        failed += 1
    for what, x, y, want in probes:
        got = px(x, y)
        if got != want:
            print(f'probe FAILED: {what} at ({x},{y}) is {got}, expected {want}')
            failed += 1
    print('probe: all hold' if not failed else f'probe: {failed} failed')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
