#!/usr/bin/env python3
"""Checks the sound of a run: a valid 32-bit float WAV (format tag 3) of
stereo at 48 kHz whose header sizes match the file, at least MIN_SECONDS
long, and not silent: some stretch of it is clearly audible.
   wav-check.py FILE MIN_SECONDS"""
import math
import struct
import sys


def read_wav(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError("not a RIFF/WAVE file")
    riff = struct.unpack("<I", data[4:8])[0]
    if riff != len(data) - 8:
        raise ValueError(f"RIFF size {riff}, file holds {len(data) - 8}")
    pos, fmt, fact, samples = 12, None, None, None
    while pos + 8 <= len(data):
        kind, size = struct.unpack("<4sI", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + size]
        if len(body) < size:
            raise ValueError(f"chunk {kind!r} of {size} bytes runs past the end")
        if kind == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif kind == b"fact":
            fact = struct.unpack("<I", body[:4])[0]
        elif kind == b"data":
            samples = struct.unpack(f"<{size // 4}f", body[:size // 4 * 4])
        pos += 8 + size + (size & 1)
    if fmt is None or samples is None:
        raise ValueError("no fmt or data chunk")
    return fmt, fact, samples


def main():
    path, min_seconds = sys.argv[1], float(sys.argv[2])
    try:
        (tag, channels, rate, byte_rate, align, bits), fact, samples = read_wav(path)
    except (OSError, ValueError, struct.error) as e:
        print(f"{path}: {e}", file=sys.stderr)
        return 1
    problems = []
    if (tag, channels, rate, bits, align, byte_rate) != (3, 2, 48000, 32, 8, 384000):
        problems.append(f"format {tag}, {channels} channels, {rate} Hz, {bits} bits")
    frames = len(samples) // 2
    if fact is not None and fact != frames:
        problems.append(f"fact says {fact} frames, data holds {frames}")
    seconds = frames / 48000
    if seconds < min_seconds:
        problems.append(f"{seconds:.2f} s of sound, expected at least {min_seconds}")
    # The loudest 100 ms: the run is silent while it loads.
    window = 4800 * 2
    loudest = 0.0
    for start in range(0, max(len(samples) - window, 0) + 1, window):
        part = samples[start:start + window]
        if part:
            loudest = max(loudest, math.sqrt(sum(s * s for s in part) / len(part)))
    if loudest < 0.01:
        problems.append(f"silent (loudest 100 ms at RMS {loudest:.5f})")
    if any(not math.isfinite(s) or abs(s) > 4.0 for s in samples):
        problems.append("samples out of range")
    if problems:
        print(f"{path}: " + "; ".join(problems), file=sys.stderr)
        return 1
    print(f"{path}: {seconds:.2f} s, loudest 100 ms at RMS {loudest:.4f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
