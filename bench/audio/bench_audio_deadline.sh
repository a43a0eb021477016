#!/usr/bin/env bash
# The audio thread's deadlines beside a decoding 4K video: makes a 3840×1920
# clip at 30 fps (testsrc2, x264 "fast", 20 Mbit/s) with an ambisonic-style
# W/Y sound track (W a tone at 0.5 on the left, Y one at 0.15 on the right),
# and plays it looped with bench_audio_deadline for SECONDS (default 60):
# eight sources (the video's sound and seven looped clips), the fold-down,
# 10 ms blocks into a sink paced like a device. The table row gives the
# blocks, the late ones (the output had run dry) and the longest time from a
# block's start to the sink.
#
#   bench/audio/bench_audio_deadline.sh [BUILD_DIR] [SECONDS] [CLIP_SECONDS]
#
# The clip lives in a temporary folder removed at the end. Not run by CI.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD="${1:-build}"
SECONDS_RUN="${2:-60}"
CLIP_SECONDS="${3:-10}"
BENCH="$BUILD/bench/bench_audio_deadline"
[[ -x "$BENCH" ]] || { echo "missing $BENCH (build first: scripts/build.sh $BUILD)" >&2; exit 2; }
command -v ffmpeg >/dev/null || { echo "missing the ffmpeg program" >&2; exit 2; }

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

echo "making the 4K clip ($CLIP_SECONDS s)..." >&2
ffmpeg -v error -nostdin -y -f lavfi -i "testsrc2=s=3840x1920:r=30:d=$CLIP_SECONDS" \
  -f lavfi -i "aevalsrc=exprs=0.5*sin(2*PI*440*t)|0.15*sin(2*PI*660*t):sample_rate=48000:duration=$CLIP_SECONDS:channel_layout=stereo" \
  -c:v libx264 -preset fast -b:v 20M -pix_fmt yuv420p -c:a aac -b:a 128k -shortest "$WORK/uhd.mp4"

echo "playing it for $SECONDS_RUN s..." >&2
"$BENCH" "$WORK/uhd.mp4" "$SECONDS_RUN" --benchmark_format=json > "$WORK/out.json"
python3 - "$WORK/out.json" <<'PY'
import json, sys
b = json.load(open(sys.argv[1]))["benchmarks"][0]
if "error_message" in b:
    sys.exit("bench_audio_deadline: " + b["error_message"])
print("| Blocks | Late blocks | Longest start → sink | Video pictures shown | Video sound underruns | Video sound dropped |")
print("|---|---|---|---|---|---|")
print(f"| {b['blocks']:.0f} | {b['late_blocks']:.0f} | {b['worst_to_sink_ms']:.3f} ms | {b['video_pictures']:.0f} | "
      f"{b['video_sound_underruns']:.0f} | {b['video_sound_dropped']:.0f} |")
PY
