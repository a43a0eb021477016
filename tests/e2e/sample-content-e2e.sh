#!/usr/bin/env bash
# scripts/make-sample-content.sh as the demo and the end-to-end runs use it:
# the spoken clips are there as 48 kHz 16-bit WAV, a school video carries W
# clearly louder on the left than Y on the right (what the ambisonic fold-down
# expects), every sample sound as loud as the others within 1 dB with its
# peaks at -1 dBFS or below, a stoves video plain stereo of the agreed length, and a folder left
# by an older version of the script is made anew while current files are kept.
#   tests/e2e/sample-content-e2e.sh
set -euo pipefail

script="$(cd "$(dirname "$0")/../.." && pwd)/scripts/make-sample-content.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
out="$work/content"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# rms_db FILE CHANNEL: RMS level in dB of one channel of FILE's sound.
rms_db() {
  ffmpeg -nostdin -hide_banner -i "$1" -map 0:a \
    -af astats=measure_perchannel=RMS_level:measure_overall=none -f null - 2>&1 |
    awk -v ch="$2" '/Channel:/ { c = $NF } /RMS level dB:/ && c == ch { print $NF }'
}

# loudness FILE: FILE's integrated loudness (LUFS) and sample peak (dBFS).
loudness() {
  ffmpeg -nostdin -hide_banner -nostats -i "$1" -af "apad=pad_dur=1,ebur128=peak=sample" -f null - 2>&1 |
    awk '/Integrated loudness:/ { getline; i = $2 } /Sample peak:/ { getline; p = $2 } END { print i, p }'
}

# probe FILE ENTRY: one stream or format entry, e.g. "stream=sample_rate".
probe() {
  ffprobe -v error -select_streams a:0 -show_entries "$2" -of default=nw=1:nk=1 "$1"
}

# check AWK-CONDITION MESSAGE: fails with MESSAGE unless the condition holds.
check() {
  awk "BEGIN { exit !($1) }" || fail "$2"
}

# The school videos short, as the fold-down only needs their sound.
OBL_SAMPLE_SECONDS=1 bash "$script" "$out" > "$work/first.log"

clips=(zaehlen-eins zaehlen-zwei zaehlen-drei lob erinnerung-korb erinnerung-feuer quiz-richtig quiz-falsch
       quiz1-richtig quiz1-falsch quiz1-erklaerung quiz2-erklaerung)
sounds=()
for clip in "${clips[@]}"; do sounds+=("oefen/$clip"); done
sounds+=(download/erfolg download/fehler)
quietest=0
loudest=-100
for sound in "${sounds[@]}"; do
  file="$out/klaenge/$sound.wav"
  [ -s "$file" ] || fail "$file missing"
  [ "$(probe "$file" stream=codec_name)" = pcm_s16le ] || fail "$file is not 16-bit PCM"
  [ "$(probe "$file" stream=sample_rate)" = 48000 ] || fail "$file is not 48 kHz"
  duration="$(probe "$file" format=duration)"
  check "$duration > 0.2 && $duration < 15" "$file lasts $duration s"
  level="$(rms_db "$file" 1)"
  check "$level > -40" "$file is silent ($level dB)"
  read -r integrated peak < <(loudness "$file")
  check "$peak <= -1" "$file peaks at $peak dBFS"
  quietest="$(awk -v a="$quietest" -v b="$integrated" 'BEGIN { print (b < a ? b : a) }')"
  loudest="$(awk -v a="$loudest" -v b="$integrated" 'BEGIN { print (b > a ? b : a) }')"
done
check "$loudest - $quietest <= 1" "the sample sounds' loudness spreads from $quietest to $loudest LUFS"
[ ! -e "$out/klaenge/slots.json" ] || fail "the clips' folder must not look like an experience"

w="$(rms_db "$out/schule/schule-01.mp4" 1)"
y="$(rms_db "$out/schule/schule-01.mp4" 2)"
# The fold-down takes a ratio under 1.5 (3.5 dB) for ready-made stereo.
check "$w - $y > 6 && $y > -40" "school sound: W $w dB, Y $y dB; W must be clearly louder"

left="$(rms_db "$out/oefen/stufe-02.mp4" 1)"
right="$(rms_db "$out/oefen/stufe-02.mp4" 2)"
check "($left - $right) < 3 && ($right - $left) < 3 && $right > -40" \
  "stoves sound: left $left dB, right $right dB; both must be about as loud"
lengths=(12 12 20 16 5)
for i in 1 2 3 4 5; do
  file="$out/oefen/stufe-0$i.mp4"
  duration="$(probe "$file" format=duration)"
  check "$duration > ${lengths[$((i - 1))]} - 0.2 && $duration < ${lengths[$((i - 1))]} + 0.2" \
    "$file lasts $duration s, not ${lengths[$((i - 1))]}"
done

# A school folder from before the ambisonic sound: one tone on both sides and
# no version mark. The next run makes it anew and keeps the current rest.
rm "$out/schule/.sample-content-version"
ffmpeg -nostdin -v error -y -f lavfi -i "sine=frequency=440:duration=1" -ac 2 -c:a aac "$out/schule/schule-01.mp4"
stoves_before="$(stat -c %i:%Y "$out/oefen/stufe-01.mp4" "$out/klaenge/oefen/lob.wav")"
OBL_SAMPLE_SECONDS=1 bash "$script" "$out" > "$work/second.log"
grep -q "made $out/schule/schule-01.mp4" "$work/second.log" || fail "the outdated school video was kept"
w="$(rms_db "$out/schule/schule-01.mp4" 1)"
y="$(rms_db "$out/schule/schule-01.mp4" 2)"
check "$w - $y > 6" "remade school sound: W $w dB, Y $y dB"
[ "$(stat -c %i:%Y "$out/oefen/stufe-01.mp4" "$out/klaenge/oefen/lob.wav")" = "$stoves_before" ] ||
  fail "current stoves files were made again"
! grep -q "made $out/oefen\|made $out/klaenge" "$work/second.log" || fail "current files were made again"
echo "sample content checked"
