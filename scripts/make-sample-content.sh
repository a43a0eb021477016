#!/usr/bin/env bash
# Makes short real sample videos for both experiences with Debian's ffmpeg:
# H.264/AAC MP4, 2:1 like an equirectangular 360° frame, the title drawn into
# the picture and a tone on the audio track.
#   scripts/make-sample-content.sh OUTDIR
# Result: OUTDIR/schule (nine videos + slots.json) and OUTDIR/oefen (five
# stages + slots.json), ready for `obl-server --root OUTDIR`. Files that exist
# are kept, so running it again only fills in what is missing.
set -euo pipefail

if [ $# -ne 1 ] || [ "$1" = "--help" ]; then
  echo "usage: $0 OUTDIR" >&2
  exit 2
fi
OUT="$1"
FONT="${OBL_SAMPLE_FONT:-/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf}"
SECONDS_PER_VIDEO="${OBL_SAMPLE_SECONDS:-3}"

command -v ffmpeg >/dev/null || { echo "make-sample-content: ffmpeg missing (scripts/install-deps.sh)" >&2; exit 1; }
[ -r "$FONT" ] || { echo "make-sample-content: font $FONT missing (package fonts-dejavu-core)" >&2; exit 1; }

SCHULE_TITLES=(
  "Am Tor mit Direktor"
  "Ilvane mit Schülerschar"
  "Schülerin am Tank"
  "Im Unterricht"
  "Brenold am Tank"
  "Am Sanddamm"
  "Farm Pond"
  "School Garden"
  "Tanz"
)
OEFEN_TITLES=("Stufe 1" "Stufe 2" "Stufe 3" "Stufe 4" "Stufe 5")

# make_video FILE TITLE INDEX: writes under a dot name first and renames, so
# a server already running never lists a half-written file.
make_video() {
  local file="$1" title="$2" index="$3"
  local dir name tmp textfile hue freq
  dir="$(dirname "$file")"
  name="$(basename "$file")"
  if [ -s "$file" ]; then
    return
  fi
  tmp="$dir/.$name.tmp.mp4"
  textfile="$(mktemp)"
  printf '%s' "$title" > "$textfile"
  hue=$(( (index * 37) % 360 ))
  freq=$(( 330 + index * 55 ))
  ffmpeg -nostdin -hide_banner -loglevel error -y \
    -f lavfi -i "testsrc2=size=1280x640:rate=25:duration=${SECONDS_PER_VIDEO}" \
    -f lavfi -i "sine=frequency=${freq}:sample_rate=48000:duration=${SECONDS_PER_VIDEO}" \
    -vf "hue=h=${hue},drawtext=fontfile=${FONT}:textfile=${textfile}:fontsize=64:fontcolor=white:box=1:boxcolor=black@0.6:boxborderw=24:x=(w-tw)/2:y=(h-th)/2" \
    -c:v libx264 -preset veryfast -crf 30 -pix_fmt yuv420p \
    -c:a aac -b:a 64k -ac 2 -shortest -movflags +faststart "$tmp"
  rm -f "$textfile"
  mv "$tmp" "$file"
  echo "made $file"
}

# json_string TEXT: TEXT as a JSON string (the titles hold no control bytes).
json_string() {
  local s="${1//\\/\\\\}"
  printf '"%s"' "${s//\"/\\\"}"
}

# make_experience ID PREFIX TITLES...: videos PREFIX-01.mp4, … and slots.json.
make_experience() {
  local id="$1" prefix="$2"
  shift 2
  local dir="$OUT/$id" slots="" i=0 title file
  mkdir -p "$dir"
  for title in "$@"; do
    i=$((i + 1))
    file="$(printf '%s-%02d.mp4' "$prefix" "$i")"
    make_video "$dir/$file" "$title" "$i"
    [ -n "$slots" ] && slots+=","
    slots+=$'\n  '"{\"slot\":$i,\"label\":$(json_string "$title"),\"fileName\":\"$file\"}"
  done
  printf '{"slots":[%s\n]}\n' "$slots" > "$dir/.slots.json.tmp"
  mv "$dir/.slots.json.tmp" "$dir/slots.json"
}

make_experience schule schule "${SCHULE_TITLES[@]}"
make_experience oefen stufe "${OEFEN_TITLES[@]}"
echo "sample content in $OUT: $(du -sh "$OUT" | cut -f1)"
