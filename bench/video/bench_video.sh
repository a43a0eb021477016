#!/usr/bin/env bash
# Decoding speed of the host's video backend against the `ffmpeg` program on
# the same H.264 files and thread counts: `ffmpeg -threads N -i FILE -f null -`
# (decoding only) and `... -pix_fmt rgba -f null -` (decoding and converting to
# RGBA, as the backend does for every picture it shows), wall time from start
# to end of each process. The backend's side is bench_video_decode, which
# plays the file showing every picture in a texture of the video's size; its
# peak resident memory comes from GNU time.
#
#   bench/video/bench_video.sh [BUILD_DIR] [SECONDS] [RUNS]
#
# Makes a 1280×640 and a 3840×1920 clip at 30 fps (testsrc2, x264 "fast",
# 5 and 20 Mbit/s) in a temporary folder that it removes at the end. Runs
# alternate between the programs so that a busy machine hurts both alike;
# the table gives the median of RUNS. Not run by CI.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD="${1:-build}"
SECONDS_LONG="${2:-10}"
RUNS="${3:-3}"
BENCH="$BUILD/bench/bench_video_decode"
for f in "$BENCH" /usr/bin/time; do
  [[ -x "$f" ]] || { echo "missing $f (build first: scripts/build.sh $BUILD)" >&2; exit 2; }
done
command -v ffmpeg >/dev/null || { echo "missing the ffmpeg program" >&2; exit 2; }

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

make_clip() {  # name size bitrate
  echo "making $1 ($2, $SECONDS_LONG s)..." >&2
  ffmpeg -v error -nostdin -y -f lavfi -i "testsrc2=s=$2:r=30:d=$SECONDS_LONG" \
    -c:v libx264 -preset fast -b:v "$3" -pix_fmt yuv420p "$WORK/$1.mp4"
}
make_clip hd 1280x640 5M
make_clip uhd 3840x1920 20M

median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
frames() { ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0 "$1"; }

printf '| Clip | Threads | ffmpeg -f null | ffmpeg -pix_fmt rgba | backend | backend / ffmpeg | main thread per picture | backend peak RSS |\n'
printf '|---|---|---|---|---|---|---|---|\n'
for clip in hd uhd; do
  file="$WORK/$clip.mp4"
  n_frames="$(frames "$file")"
  for threads in 1 4; do
    : > "$WORK/null" ; : > "$WORK/rgba" ; : > "$WORK/ours" ; : > "$WORK/main" ; : > "$WORK/rss"
    for _ in $(seq "$RUNS"); do
      /usr/bin/time -f %e -o "$WORK/t" ffmpeg -v error -nostdin -threads "$threads" -i "$file" -f null -
      awk -v n="$n_frames" '{printf "%.1f\n", n / $1}' "$WORK/t" >> "$WORK/null"
      /usr/bin/time -f %e -o "$WORK/t" ffmpeg -v error -nostdin -threads "$threads" -i "$file" -pix_fmt rgba -f null -
      awk -v n="$n_frames" '{printf "%.1f\n", n / $1}' "$WORK/t" >> "$WORK/rgba"
      /usr/bin/time -f %M -o "$WORK/t" "$BENCH" "$file" "$threads" --benchmark_format=json > "$WORK/out.json" 2>/dev/null
      python3 - "$WORK/out.json" >> "$WORK/ours" 2>/dev/null <<'PY' || echo nan >> "$WORK/ours"
import json, sys
b = json.load(open(sys.argv[1]))["benchmarks"][0]
print(f'{b["fps"]:.1f} {b["main_ms_per_picture"]:.3f}')
PY
      cat "$WORK/t" >> "$WORK/rss"
    done
    null_fps="$(median < "$WORK/null")"
    rgba_fps="$(median < "$WORK/rgba")"
    ours_fps="$(cut -d' ' -f1 "$WORK/ours" | median)"
    main_ms="$(cut -d' ' -f2 "$WORK/ours" | median)"
    rss="$(median < "$WORK/rss")"
    ratio="$(awk -v a="$ours_fps" -v b="$null_fps" 'BEGIN {printf "%.2f", a / b}')"
    size="$( [[ $clip == hd ]] && echo 1280×640 || echo 3840×1920 )"
    printf '| %s | %s | %s fps | %s fps | %s fps | %s | %s ms | %s MiB |\n' \
      "$size" "$threads" "$null_fps" "$rgba_fps" "$ours_fps" "$ratio" "$main_ms" "$((rss / 1024))"
  done
done
