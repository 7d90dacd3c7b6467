#!/usr/bin/env python3
"""Draws the source list's artwork as small PNG files beside this script.

Run it again after changing a colour; the PNGs are kept in the repository so the build needs
no Python. Only the standard library is used (zlib for the PNG data)."""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def write_png(name, width, height, pixel):
    """pixel(x, y) -> (r, g, b, a), each 0..255."""
    raw = bytearray()
    for y in range(height):
        raw.append(0)  # no filter
        for x in range(width):
            raw.extend(bytes(max(0, min(255, int(round(c)))) for c in pixel(x, y)))

    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    with open(os.path.join(HERE, name + ".png"), "wb") as f:
        f.write(data)


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def gradient(edge, top, bottom, height):
    """A selection band: one line of `edge` colour, then `top` fading to `bottom`."""
    def pixel(_x, y):
        if y == 0:
            return edge + (255,)
        return mix(top, bottom, (y - 1) / (height - 2)) + (255,)
    return pixel


# Selection bands, tiled across a row and stretched to its height.
write_png("highlight_blue", 8, 22, gradient((69, 128, 200), (92, 147, 213), (22, 83, 170), 22))
write_png("highlight_grey", 8, 22, gradient((145, 160, 192), (162, 177, 207), (113, 133, 171), 22))

# The split view's divider: a quiet bar, stretched to the divider, with a dimple in its middle.
write_png("QVXSourceListSplitViewBar", 8, 8, lambda _x, y: mix((238, 238, 238), (222, 222, 222), y / 7) + (255,))


def dimple(x, y):
    cx = cy = 3.5
    d = math.hypot(x - cx, y - cy)
    coverage = max(0.0, min(1.0, 3.0 - d))  # a soft-edged dot about 5 px across
    shade = mix((110, 110, 110), (170, 170, 170), max(0.0, (y - 1) / 6))
    return shade + (255 * coverage,)


write_png("QVXSourceListSplitViewDimple", 8, 8, dimple)
