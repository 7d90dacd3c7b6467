#!/usr/bin/env python3
"""Draws the tab strip's artwork into this folder as PNG files (run it after changing a shape
or a colour; the build only uses the PNG files).

The strip is 16 pixels high and hangs below the pane it belongs to: tabs are trapezoids,
wider at the top, the selected one white and open towards the pane, the others grey and
behind the pane's bottom edge. Every image is as high as the strip; its width fixes the
strip's metrics (half of a divider belongs to each neighbouring tab). Shapes are rendered with
8 x 8 samples per pixel for smooth slanted edges.
"""
import math
import os
import struct
import zlib

HEIGHT = 16
SAMPLES = 8

PANE_EDGE = (128, 128, 128, 255)           # the line under the pane, behind unselected tabs
BACKGROUND_TOP = (214, 214, 214, 255)
BACKGROUND_BOTTOM = (196, 196, 196, 255)
TAB_TOP = (236, 236, 236, 255)
TAB_BOTTOM = (218, 218, 218, 255)
TAB_EDGE = (140, 140, 140, 255)
SELECTED_TOP = (255, 255, 255, 255)
SELECTED_BOTTOM = (246, 246, 246, 255)
SELECTED_EDGE = (104, 104, 104, 255)
CLEAR = (0, 0, 0, 0)

SLANT = 4.0          # how far a tab's side moves inwards from top to bottom
DIVIDER = 10         # width of the image between two tabs
END = 5              # width of the image at either end of the row
CLOSE = 10           # the close box is CLOSE x CLOSE


def write_png(path, width, height, pixels):
    """pixels: rows of (r, g, b, a) tuples."""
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
    with open(path, "wb") as f:
        f.write(png)


def render(width, height, colour_at):
    """Averages colour_at(x, y) over SAMPLES x SAMPLES points of every pixel."""
    rows = []
    for py in range(height):
        row = []
        for px in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    r, g, b, a = colour_at(px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = SAMPLES * SAMPLES
            alpha = acc[3] / n
            if acc[3] > 0:
                colour = tuple(int(round(c / acc[3])) for c in acc[:3])
            else:
                colour = (0, 0, 0)
            row.append(colour + (int(round(alpha)),))
        rows.append(row)
    return rows


def mix(top, bottom, y):
    t = min(max(y / HEIGHT, 0.0), 1.0)
    return tuple(int(round(a + (b - a) * t)) for a, b in zip(top, bottom))


def tab_colour(selected, y):
    """The body of a tab at height y, with its bottom edge and, when unselected, the pane line."""
    if selected:
        if y >= HEIGHT - 1:
            return SELECTED_EDGE
        return mix(SELECTED_TOP, SELECTED_BOTTOM, y)
    if y < 1:
        return PANE_EDGE
    if y >= HEIGHT - 1:
        return TAB_EDGE
    return mix(TAB_TOP, TAB_BOTTOM, y)


def side(x, y, top_x, inwards):
    """Signed horizontal distance of (x, y) from a tab side that starts at top_x and moves
    by SLANT towards the tab's inside (inwards = +1: the inside is to the right)."""
    edge_x = top_x + inwards * SLANT * (y / HEIGHT)
    return (x - edge_x) * inwards


def edge_width():
    # A one-pixel line measured across the slanted side.
    return 0.5 * math.hypot(1.0, SLANT / HEIGHT)


def cap(width, left, right):
    """An image between two tabs (or at an end of the row). left/right: None for no tab on
    that side, else whether that tab is the selected one. The sides meet at the top at the
    image's middle (or at its outer edge for an end cap)."""
    if left is None:
        apex = 0.5
    elif right is None:
        apex = width - 0.5
    else:
        apex = width / 2.0

    def colour_at(x, y):
        half = edge_width()
        # The selected tab lies in front: test its side first.
        order = [("right", right), ("left", left)]
        if left:
            order.reverse()
        for which, sel in order:
            if sel is None:
                continue
            inwards = 1 if which == "right" else -1
            d = side(x, y, apex, inwards)
            if abs(d) <= half and y >= (0 if sel else 1):
                return SELECTED_EDGE if sel else TAB_EDGE
            if d > 0:
                return tab_colour(sel, y)
        # Between the tabs the strip's background shows through (drawn beneath).
        return CLEAR

    return render(width, HEIGHT, colour_at)


def column(colour_at_y, width=1):
    return render(width, HEIGHT, lambda x, y: colour_at_y(y))


def background(y):
    if y < 1:
        return PANE_EDGE
    return mix(BACKGROUND_TOP, BACKGROUND_BOTTOM, y)


def close_box(kind, state):
    """kind: 'plain' or 'edited'; state: 'normal', 'rollover' or 'pressed'."""
    c = CLOSE / 2.0

    def cross(x, y, colour, arm=2.4, thickness=0.75):
        u, v = x - c, y - c
        for a, b in ((u, v), (u, -v)):
            along = (a + b) / math.sqrt(2)
            across = (a - b) / math.sqrt(2)
            if abs(along) <= arm * math.sqrt(2) and abs(across) <= thickness:
                return colour
        return None

    def colour_at(x, y):
        r = math.hypot(x - c, y - c)
        if state == "normal":
            if kind == "edited":
                # An unsaved document shows a dot until the pointer comes near.
                return (96, 96, 96, 255) if r <= 3.0 else CLEAR
            return cross(x, y, (110, 110, 110, 255)) or CLEAR
        disc = (150, 150, 150, 255) if state == "rollover" else (90, 90, 90, 255)
        if kind == "edited":
            disc = (160, 120, 90, 255) if state == "rollover" else (110, 76, 52, 255)
        if r <= c - 0.2:
            return cross(x, y, (255, 255, 255, 255)) or disc
        return CLEAR

    return render(CLOSE, CLOSE, colour_at)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    images = {
        "TabsBackground": (1, column(background)),
        "TabMiddle": (1, column(lambda y: tab_colour(False, y))),
        "SelectedTabMiddle": (1, column(lambda y: tab_colour(True, y))),
        "TabOpenLeft": (END, cap(END, None, False)),
        "TabOpenRight": (END, cap(END, False, None)),
        "SelectedTabLeftOpen": (END, cap(END, None, True)),
        "SelectedTabRightOpen": (END, cap(END, True, None)),
        "TabLeftRight": (DIVIDER, cap(DIVIDER, False, False)),
        "SelectedTabLeft": (DIVIDER, cap(DIVIDER, False, True)),
        "SelectedTabRight": (DIVIDER, cap(DIVIDER, True, False)),
    }
    for name, (width, pixels) in images.items():
        write_png(os.path.join(here, name + ".png"), width, HEIGHT, pixels)
    for kind, prefix in (("plain", "TabClose"), ("edited", "TabCloseEdited")):
        for state, suffix in (("normal", ""), ("rollover", "_Rollover"), ("pressed", "_Pressed")):
            write_png(os.path.join(here, prefix + suffix + ".png"), CLOSE, CLOSE, close_box(kind, state))


if __name__ == "__main__":
    main()
