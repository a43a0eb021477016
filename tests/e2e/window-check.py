#!/usr/bin/env python3
"""Compares the picture the OpenXR runtime's compositor put in its window
(the X screen's file, the window filling the screen) with the app's own
snapshot of both eyes of the same still frame, eye by eye.
   window-check.py SCREEN.xwd SNAPSHOT.png OUTDIR
Both eyes sit side by side in the window as in the snapshot; a snapshot of
another size is scaled to the window's. A pixel of the window matches when
a pixel of the snapshot at most one pixel away is within LEVELS of it in
every channel: the compositor resamples each eye into its half of the
window and reprojects it to the latest head pose, which may move an edge by
a pixel, never more while the head is still. Too many unmatched pixels in
either eye fails, and so does a mean difference above MEAN (a colour space
applied twice moves every pixel). OUTDIR gets both pictures as PNG and the
unmatched pixels in white on black, to look at."""
import os
import sys

from picture_files import read_png, read_xwd, write_png

LEVELS = 32
MEAN = 2.0
UNMATCHED_SHARE = 0.001


def scaled(picture, width, height):
    """The picture at another size, each pixel the nearest one's."""
    w, h, channels, rows = picture
    if (w, h) == (width, height):
        return picture
    out = []
    for y in range(height):
        row = rows[min(h - 1, (2 * y + 1) * h // (2 * height))]
        line = bytearray(width * channels)
        for x in range(width):
            sx = min(w - 1, (2 * x + 1) * w // (2 * width))
            line[x * channels:(x + 1) * channels] = row[sx * channels:(sx + 1) * channels]
        out.append(line)
    return width, height, channels, out


def close(a, ai, b, bi):
    return all(abs(a[ai + c] - b[bi + c]) <= LEVELS for c in range(3))


def matched(window, snapshot, x, y, x0, x1):
    """Whether the window's pixel has a close one in the snapshot at most
    one pixel away, within the same eye."""
    _, h, wc, wrows = window
    _, _, sc, srows = snapshot
    for ny in range(max(0, y - 1), min(h, y + 2)):
        for nx in range(max(x0, x - 1), min(x1, x + 2)):
            if close(wrows[y], x * wc, srows[ny], nx * sc):
                return True
    return False


def compare_eye(window, snapshot, x0, x1, marks):
    _, h, wc, wrows = window
    _, _, sc, srows = snapshot
    total = unmatched = 0
    for y in range(h):
        a, b = wrows[y], srows[y]
        for x in range(x0, x1):
            total += sum(abs(a[x * wc + c] - b[x * sc + c]) for c in range(3))
            if not close(a, x * wc, b, x * sc) and not matched(window, snapshot, x, y, x0, x1):
                unmatched += 1
                marks[y][x * 3:x * 3 + 3] = b"\xff\xff\xff"
    pixels = (x1 - x0) * h
    return total / (3 * pixels), unmatched / pixels


def main():
    if len(sys.argv) != 4:
        print("usage: window-check.py SCREEN.xwd SNAPSHOT.png OUTDIR", file=sys.stderr)
        return 2
    screen, snapshot_path, outdir = sys.argv[1:]
    try:
        window = read_xwd(screen)
        snapshot = read_png(snapshot_path)
    except (OSError, ValueError) as e:
        print(f"window-check: {e}")
        return 1
    width, height = window[0], window[1]
    if snapshot[0] * height != snapshot[1] * width:
        print(f"the snapshot's {snapshot[0]}x{snapshot[1]} is not the window's {width}x{height} in shape")
        return 1
    snapshot = scaled(snapshot, width, height)
    os.makedirs(outdir, exist_ok=True)
    write_png(os.path.join(outdir, "window.png"), window)
    write_png(os.path.join(outdir, "snapshot.png"), snapshot)
    marks = [bytearray(width * 3) for _ in range(height)]
    failed = False
    for eye, (x0, x1) in (("left", (0, width // 2)), ("right", (width // 2, width))):
        mean, share = compare_eye(window, snapshot, x0, x1, marks)
        print(f"{eye} eye: mean difference {mean:.2f} of 255, {100 * share:.3f} % of its pixels unmatched")
        failed |= mean > MEAN or share > UNMATCHED_SHARE
    write_png(os.path.join(outdir, "unmatched.png"), (width, height, 3, marks))
    if failed:
        print(f"the window does not show the snapshot (allowed: a mean difference of {MEAN}, "
              f"{100 * UNMATCHED_SHARE:.1f} % unmatched; pictures in {outdir})")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
