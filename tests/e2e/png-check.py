#!/usr/bin/env python3
"""Checks a head-view snapshot: a valid PNG of the given size whose centre
(where the panel in front of the head is) is darker than its surround.
   png-check.py FILE WIDTH HEIGHT [SHARE]
The centre is the box of SHARE of the picture's width and height (default
0.2; it must lie within the panel), the surround the frame between 2.5 and
4 times that box."""
import sys

from picture_files import read_png


def lower_quartile(rows, channels, w, h, share, inner=None):
    """The lower quartile of the brightness in the centred box of `share` of
    the picture's width and height, without the centred box of `inner`: a
    panel's ground rather than its letters."""
    def box(part):
        half_w, half_h = max(1, round(w * part / 2)), max(1, round(h * part / 2))
        return max(0, w // 2 - half_w), max(0, h // 2 - half_h), min(w, w // 2 + half_w), min(h, h // 2 + half_h)

    x0, y0, x1, y1 = box(share)
    hole = box(inner) if inner else (0, 0, 0, 0)
    values = sorted(sum(rows[y][x * channels:x * channels + 3]) / 3
                    for y in range(y0, y1) for x in range(x0, x1)
                    if not (hole[0] <= x < hole[2] and hole[1] <= y < hole[3]))
    return values[len(values) // 4]


def brightest(rows, channels, w):
    return max(sum(row[x * channels:x * channels + 3]) / 3 for row in rows for x in range(w))


def main():
    path, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    black = len(sys.argv) > 4 and sys.argv[4] == "--black"
    share = float(sys.argv[4]) if len(sys.argv) > 4 and not black else 0.2
    w, h, channels, rows = read_png(path)
    if (w, h) != (width, height):
        print(f"{path}: {w}x{h}, expected {width}x{height}")
        return 1
    if black:
        top = brightest(rows, channels, w)
        if top > 8:
            print(f"{path}: not black, its brightest pixel is {top:.0f}")
            return 1
        return 0
    centre = lower_quartile(rows, channels, w, h, share)
    surround = lower_quartile(rows, channels, w, h, 4 * share, 2.5 * share)
    if not centre < surround - 20:
        print(f"{path}: centre {centre:.0f} not darker than the surround {surround:.0f}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
