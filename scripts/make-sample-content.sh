#!/usr/bin/env bash
# Makes short real sample content for both experiences with Debian's ffmpeg
# and espeak-ng: H.264/AAC MP4, 2:1 like an equirectangular 360° frame, the
# title drawn into the picture, the German spoken clips of the stoves
# experience and the download's success and error sounds as WAV files, all
# sounds brought to one loudness with their peaks below -1 dBFS.
#   scripts/make-sample-content.sh OUTDIR
# Result, ready for `obl-server --root OUTDIR` and `obl run --sounds OUTDIR/klaenge`:
#   OUTDIR/schule         nine videos + slots.json; their sound is first-order
#                         ambisonic as the headset gets it: W (omni) on the
#                         left channel, Y (left-right) on the right, W louder
#   OUTDIR/oefen          five stages + slots.json, ordinary stereo sound
#   OUTDIR/klaenge/oefen  the spoken clips, 48 kHz 16-bit mono WAV
#   OUTDIR/klaenge/download  erfolg.wav and fehler.wav, the same format
# Files that exist are kept, so running it again only fills in what is
# missing; a folder made by an older version of this script (see the
# ".sample-content-version" file in it) is made anew.
set -euo pipefail

if [ $# -ne 1 ] || [ "$1" = "--help" ]; then
  echo "usage: $0 OUTDIR" >&2
  exit 2
fi
OUT="$1"
FONT="${OBL_SAMPLE_FONT:-/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf}"
SCHULE_SECONDS="${OBL_SAMPLE_SECONDS:-3}"
STAMP=".sample-content-version"
# Videos made at the same time: the picture sources and filters run on one
# core each, so two encodes fill two cores; more only crowd a shared machine.
JOBS="${OBL_SAMPLE_JOBS:-$(( $(nproc) < 4 ? $(nproc) : 4 ))}"

command -v ffmpeg >/dev/null || { echo "make-sample-content: ffmpeg missing (scripts/install-deps.sh)" >&2; exit 1; }
command -v espeak-ng >/dev/null || {
  echo "make-sample-content: espeak-ng missing, the spoken clips need it (scripts/install-deps.sh)" >&2
  exit 1
}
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
# Basket, fire, quiz 1, quiz 2, ending: each stage lasts past the last
# sound its task can start (2 s to the task; quiz 1's wrong answer, its
# feedback and explanation take about 15 s), else the app warns that the
# sound would be cut off. The basket's reminder, due 20 s into the task,
# never comes in a video this short.
OEFEN_SECONDS=(12 12 20 16 5)

# file name → German text of the stoves experience's spoken clips.
CLIPS=(
  "zaehlen-eins.wav|eins"
  "zaehlen-zwei.wav|zwei"
  "zaehlen-drei.wav|drei"
  "lob.wav|Super, das hast du toll gemacht!"
  "erinnerung-korb.wav|Lege drei Holzscheite in den Korb."
  "erinnerung-feuer.wav|Lege jetzt drei Holzscheite ins Feuer."
  "quiz-richtig.wav|Richtig!"
  "quiz-falsch.wav|Das war leider falsch."
  "quiz1-richtig.wav|Genau, trockenes Holz brennt am besten."
  "quiz1-falsch.wav|Leider nicht. Nur trockenes, unbehandeltes Holz gehört in den Ofen."
  "quiz1-erklaerung.wav|Gut getrocknetes Holz hat weniger als zwanzig Prozent Restfeuchte. Es brennt heiß und sauber, feuchtes Holz qualmt und verschmutzt Ofen und Luft."
  "quiz2-erklaerung.wav|Beim Anzünden von oben brennt das Feuer langsam nach unten durch. So entsteht weniger Rauch, und das Holz verbrennt vollständig."
)

# The download's ending sounds as aevalsrc expressions: a rising fifth for
# success, a falling one, lower and longer, for an error. Each note fades in
# and out over a few milliseconds, so it starts and ends without a click.
# The commas are escaped for ffmpeg's filter graph.
DOWNLOAD_SOUNDS=(
  "erfolg.wav|0.5|sin(2*PI*(if(lt(t\,0.18)\,523.25\,783.99))*t)*min(1\,min(mod(t\,0.18)\,0.18-mod(t\,0.18))*80)*lt(t\,0.36)"
  "fehler.wav|0.7|sin(2*PI*(if(lt(t\,0.3)\,392\,261.63))*t)*min(1\,min(mod(t\,0.3)\,0.3-mod(t\,0.3))*80)*lt(t\,0.6)"
)

# Every sample sound's integrated loudness (EBU R 128) and the most its peaks
# may reach. Speech and tones this loud stay well under the ceiling; the
# limiter only catches a rare outlier, and keeps its level as it is.
LOUDNESS_LUFS=-20
PEAK_CEILING_DB=-1.5

# The sound of a sample video, as the channel expressions of ffmpeg's
# aevalsrc. School: W a tone at 0.5 on the left, Y another at 0.15 on the
# right, so the fold-down sees W about three times as loud as Y (it takes
# anything under 1.5 for ready-made stereo). Stoves: one tone on both sides,
# a little to the left, which the fold-down must report as ready-made stereo.
ambisonic_sound() {
  local freq="$1"
  printf '0.5*sin(2*PI*%s*t)|0.15*sin(2*PI*%s*t)' "$freq" "$((freq * 3 / 2))"
}
stereo_sound() {
  local freq="$1"
  printf '0.4*sin(2*PI*%s*t)|0.32*sin(2*PI*%s*t)' "$freq" "$freq"
}

# folder_is_current DIR VERSION: whether DIR was made by this version of the
# recipe. Anything else (an older script, a changed length) is made anew.
folder_is_current() {
  [ -f "$1/$STAMP" ] && [ "$(cat "$1/$STAMP")" = "$2" ]
}

# mark_folder DIR VERSION, once everything in DIR is made.
mark_folder() {
  printf '%s\n' "$2" > "$1/.$STAMP.tmp"
  mv "$1/.$STAMP.tmp" "$1/$STAMP"
}

# make_video FILE TITLE INDEX SECONDS SOUND KEEP: writes under a dot name
# first and renames, so a server already running never lists a half-written
# file. KEEP=1 keeps a file that exists.
make_video() {
  local file="$1" title="$2" index="$3" seconds="$4" sound="$5" keep="$6"
  local dir name tmp textfile hue
  dir="$(dirname "$file")"
  name="$(basename "$file")"
  if [ "$keep" = 1 ] && [ -s "$file" ]; then
    return
  fi
  tmp="$dir/.$name.tmp.mp4"
  textfile="$(mktemp)"
  printf '%s' "$title" > "$textfile"
  hue=$(( (index * 37) % 360 ))
  ffmpeg -nostdin -hide_banner -loglevel error -y \
    -f lavfi -i "testsrc2=size=1280x640:rate=25:duration=${seconds}" \
    -f lavfi -i "aevalsrc=exprs=${sound}:sample_rate=48000:duration=${seconds}:channel_layout=stereo" \
    -vf "hue=h=${hue},drawtext=fontfile=${FONT}:textfile=${textfile}:fontsize=64:fontcolor=white:box=1:boxcolor=black@0.6:boxborderw=24:x=(w-tw)/2:y=(h-th)/2" \
    -c:v libx264 -preset veryfast -crf 30 -pix_fmt yuv420p \
    -c:a aac -b:a 96k -shortest -movflags +faststart "$tmp"
  rm -f "$textfile"
  mv "$tmp" "$file"
  echo "made $file"
}

# run_job COMMAND...: runs COMMAND in the background, at most JOBS at a time;
# wait_jobs waits for all of them. A job that fails ends the script.
JOB_PIDS=()
run_job() {
  "$@" &
  JOB_PIDS+=($!)
  if [ "${#JOB_PIDS[@]}" -ge "$JOBS" ]; then
    wait "${JOB_PIDS[0]}"
    JOB_PIDS=("${JOB_PIDS[@]:1}")
  fi
}
wait_jobs() {
  while [ "${#JOB_PIDS[@]}" -gt 0 ]; do
    wait "${JOB_PIDS[0]}"
    JOB_PIDS=("${JOB_PIDS[@]:1}")
  done
}
stop_jobs() {
  local pid
  for pid in "${JOB_PIDS[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
}
trap stop_jobs EXIT

# json_string TEXT: TEXT as a JSON string (the titles hold no control bytes).
json_string() {
  local s="${1//\\/\\\\}"
  printf '"%s"' "${s//\"/\\\"}"
}

# make_experience ID PREFIX SOUND-MAKER VERSION: videos PREFIX-01.mp4, … with
# the titles in TITLES and the lengths in LENGTHS, and slots.json.
make_experience() {
  local id="$1" prefix="$2" sound_maker="$3" version="$4"
  local dir="$OUT/$id" slots="" i=0 keep=1 title file
  mkdir -p "$dir"
  folder_is_current "$dir" "$version" || keep=0
  for title in "${TITLES[@]}"; do
    file="$(printf '%s-%02d.mp4' "$prefix" "$((i + 1))")"
    run_job make_video "$dir/$file" "$title" "$((i + 1))" "${LENGTHS[$i]}" "$("$sound_maker" $((330 + (i + 1) * 55)))" "$keep"
    [ -n "$slots" ] && slots+=","
    slots+=$'\n  '"{\"slot\":$((i + 1)),\"label\":$(json_string "$title"),\"fileName\":\"$file\"}"
    i=$((i + 1))
  done
  wait_jobs
  printf '{"slots":[%s\n]}\n' "$slots" > "$dir/.slots.json.tmp"
  mv "$dir/.slots.json.tmp" "$dir/slots.json"
  mark_folder "$dir" "$version"
}

# integrated_loudness FILE: FILE's integrated loudness in LUFS, measured by
# ffmpeg's ebur128 filter. Silence after the sound lets a clip shorter than
# the meter's 400 ms block be measured; the meter's gate leaves it out.
integrated_loudness() {
  ffmpeg -nostdin -hide_banner -nostats -i "$1" -af "apad=pad_dur=1,ebur128" -f null - 2>&1 |
    awk '/Integrated loudness:/ { getline; print $2 }'
}

# write_normalised INPUT FILE: INPUT brought to LOUDNESS_LUFS at the engine's
# 48 kHz mono 16 bit, written under a dot name and renamed, so a server
# already running never lists a half-written file.
write_normalised() {
  local input="$1" file="$2"
  local tmp loudness gain
  tmp="$(dirname "$file")/.$(basename "$file").tmp.wav"
  loudness="$(integrated_loudness "$input")"
  gain="$(awk -v l="$loudness" -v t="$LOUDNESS_LUFS" 'BEGIN { printf "%.2f", t - l }')"
  ffmpeg -nostdin -hide_banner -loglevel error -y -i "$input" \
    -af "volume=${gain}dB,alimiter=limit=${PEAK_CEILING_DB}dB:level=disabled:attack=1:release=50" \
    -ar 48000 -ac 1 -c:a pcm_s16le -map_metadata -1 -fflags +bitexact "$tmp"
  mv "$tmp" "$file"
  echo "made $file"
}

# make_clip FILE TEXT KEEP: TEXT spoken by espeak-ng's German voice.
make_clip() {
  local file="$1" text="$2" keep="$3"
  local raw
  if [ "$keep" = 1 ] && [ -s "$file" ]; then
    return
  fi
  raw="$(mktemp --suffix=.wav)"
  espeak-ng -v de -b 1 -w "$raw" "$text"
  write_normalised "$raw" "$file"
  rm -f "$raw"
}

# make_tone FILE SECONDS EXPRESSION KEEP: a generated sound.
make_tone() {
  local file="$1" seconds="$2" expression="$3" keep="$4"
  local raw
  if [ "$keep" = 1 ] && [ -s "$file" ]; then
    return
  fi
  raw="$(mktemp --suffix=.wav)"
  ffmpeg -nostdin -hide_banner -loglevel error -y \
    -f lavfi -i "aevalsrc=exprs=0.3*${expression}:sample_rate=48000:duration=${seconds}" -c:a pcm_f32le "$raw"
  write_normalised "$raw" "$file"
  rm -f "$raw"
}

make_clips() {
  local dir="$OUT/klaenge/oefen" version="$1" keep=1 entry
  mkdir -p "$dir"
  folder_is_current "$dir" "$version" || keep=0
  for entry in "${CLIPS[@]}"; do
    run_job make_clip "$dir/${entry%%|*}" "${entry#*|}" "$keep"
  done
  wait_jobs
  mark_folder "$dir" "$version"
}

make_download_sounds() {
  local dir="$OUT/klaenge/download" version="$1" keep=1 entry file rest
  mkdir -p "$dir"
  folder_is_current "$dir" "$version" || keep=0
  for entry in "${DOWNLOAD_SOUNDS[@]}"; do
    file="${entry%%|*}"
    rest="${entry#*|}"
    run_job make_tone "$dir/$file" "${rest%%|*}" "${rest#*|}" "$keep"
  done
  wait_jobs
  mark_folder "$dir" "$version"
}

TITLES=("${SCHULE_TITLES[@]}")
LENGTHS=()
for _ in "${TITLES[@]}"; do LENGTHS+=("$SCHULE_SECONDS"); done
make_experience schule schule ambisonic_sound "2 ambisonic W/Y, ${SCHULE_SECONDS} s"
TITLES=("${OEFEN_TITLES[@]}")
LENGTHS=("${OEFEN_SECONDS[@]}")
make_experience oefen stufe stereo_sound "2 stereo, ${OEFEN_SECONDS[*]} s"
# The texts and the loudness are part of the mark, so a changed text is
# spoken anew and clips of an older loudness are made again.
make_clips "2 espeak-ng de, 48 kHz, ${LOUDNESS_LUFS} LUFS, $(printf '%s\n' "${CLIPS[@]}" | sha256sum | cut -c1-16)"
make_download_sounds "1 ${LOUDNESS_LUFS} LUFS, $(printf '%s\n' "${DOWNLOAD_SOUNDS[@]}" | sha256sum | cut -c1-16)"
echo "sample content in $OUT: $(du -sh "$OUT" | cut -f1)"
