#!/usr/bin/env bash
# The whole video path of `obl run` with no picture asked for (no snapshots,
# no window) against `ffmpeg -re -i CLIP -f null -` (decoding only, at the
# film's own pace), in the same run: process CPU (user + system) per second
# of film and peak resident memory (VmHWM), for a 3840×1920 30 fps H.264 film
# and an HEVC one, each with a stereo AAC track.
#
#   bench/video/bench_video_run.sh [BUILD_DIR] [SECONDS] [PAIRS]
#
# Each film (testsrc2, SECONDS long, default 20; x264 "fast" and x265
# "ultrafast" at 20 Mbit/s) replaces the first school video of the sample
# content, served by its own obl-server on loopback; a data folder per film
# is synced once beforehand, so the measured runs find every video on the
# machine. The scripted user chooses "Schule" and watches the first video.
# CPU is read from /proc/PID/stat over the same stretch of playing on both
# sides: from 1 s after playing starts (ffmpeg's start; the log line of the
# first school video for obl) for SECONDS - 4, so that neither the start
# scene nor opening the film and filling the decoders' queues counts. Peak
# RSS and whole-process CPU come from GNU time. Pairs alternate which side
# runs first; the table gives the median of the pairs' ratios and the load
# average before and after. Everything lives in a
# temporary folder removed at the end. Not run by CI; run it alone (the
# machine's other benches under the same lock).
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD="${1:-build}"
FILM_SECONDS="${2:-20}"
PAIRS="${3:-5}"
OBL="$PWD/$BUILD/hosts/desktop/obl"
SERVER="$PWD/$BUILD/server/obl-server"
for f in "$OBL" "$SERVER" /usr/bin/time; do
    [[ -x "$f" ]] || { echo "missing $f (build first: scripts/build.sh $BUILD)" >&2; exit 2; }
done
command -v ffmpeg >/dev/null || { echo "missing the ffmpeg program" >&2; exit 2; }
(( FILM_SECONDS >= 8 )) || { echo "SECONDS must be at least 8" >&2; exit 2; }
WINDOW=$((FILM_SECONDS - 4))
TICK="$(getconf CLK_TCK)"

WORK="$(mktemp -d)"
SERVER_PIDS=()
cleanup() {
    local pid
    for pid in "${SERVER_PIDS[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$WORK"
}
trap cleanup EXIT
export OBL_API_TOKEN="bench-$(head -c 8 /dev/urandom | od -An -tx1 | tr -d ' \n')"

echo "making the sample content and the ${FILM_SECONDS} s films..." >&2
bash scripts/make-sample-content.sh "$WORK/sample" > /dev/null
make_film() {  # name codec-options...
    local name="$1"
    shift
    ffmpeg -v error -nostdin -y -f lavfi -i "testsrc2=s=3840x1920:r=30:d=$FILM_SECONDS" \
        -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$FILM_SECONDS" \
        -ac 2 "$@" -b:v 20M -pix_fmt yuv420p -c:a aac -b:a 128k -shortest "$WORK/$name.mp4"
}
make_film h264 -c:v libx264 -preset fast
make_film hevc -c:v libx265 -preset ultrafast -x265-params log-level=error -tag:v hvc1

cat > "$WORK/watch.scenario" <<SCENARIO
wait-for-active AuswahlWurzel 120
wait 0.5
look-at ErlebnisSchule
wait-for-scene Schule 10
wait-for-log "Schul-Erlebnis: Video 1 von 9" 20
wait $((FILM_SECONDS - 1))
SCENARIO

# serve NAME: a content root with the film as the first school video, its
# server, and a data folder synced from it. Sets URL_<NAME>.
serve() {
    local name="$1" root="$WORK/root-$1" log="$WORK/server-$1.log" url=""
    cp -al "$WORK/sample" "$root"
    rm "$root/schule/schule-01.mp4"
    cp "$WORK/$name.mp4" "$root/schule/schule-01.mp4"
    "$SERVER" --root "$root" --listen 127.0.0.1:0 --db "$WORK/server-$name.db" 2> "$log" &
    SERVER_PIDS+=($!)
    for _ in $(seq 1 200); do
        url="$(sed -n 's/.* serving .* at \(http:\/\/127\.0\.0\.1:[0-9]*\) .*/\1/p' "$log" | head -n 1)"
        [ -n "$url" ] && break
        sleep 0.05
    done
    [ -n "$url" ] || { cat "$log" >&2; echo "obl-server did not start" >&2; exit 1; }
    for experience in schule oefen; do
        "$OBL" sync --experience "$experience" --base-url "$url" --data-dir "$WORK/data-$name" \
            > "$WORK/sync.out" 2>&1 || { cat "$WORK/sync.out" >&2; exit 1; }
    done
    printf -v "URL_$name" '%s' "$url"
}

ticks() { sed 's/.*) //' "/proc/$1/stat" | awk '{print $12 + $13}'; }

# child_of TIME_PID: the program that GNU time started.
child_of() {
    local pid=""
    for _ in $(seq 1 200); do
        pid="$(cat "/proc/$1/task/$1/children" 2>/dev/null | awk '{print $1}')"
        [ -n "$pid" ] && break
        sleep 0.01
    done
    echo "$pid"
}

# measure TIME_PID PID: waits for TIME_PID and prints "CPU-seconds-per-second
# peak-KiB whole-process-CPU-seconds" (the first over WINDOW seconds from 1 s on).
measure() {
    local start end
    sleep 1
    start="$(ticks "$2")"
    sleep "$WINDOW"
    end="$(ticks "$2")"
    wait "$1" || { tail -n 30 "$WORK/run.err" >&2; echo "the measured run failed" >&2; exit 1; }
    awk -v s="$start" -v e="$end" -v t="$TICK" -v w="$WINDOW" \
        '{printf "%.4f %d %.2f\n", (e - s) / t / w, $3, $1 + $2}' "$WORK/time"
}

ffmpeg_once() {  # film
    /usr/bin/time -f '%U %S %M' -o "$WORK/time" ffmpeg -v error -nostdin -re -i "$1" -f null - 2> "$WORK/run.err" &
    local tpid=$!
    measure "$tpid" "$(child_of "$tpid")"
}

obl_once() {  # name
    local name="$1" url_var="URL_$1" err="$WORK/run.err" tpid pid
    : > "$err"
    /usr/bin/time -f '%U %S %M' -o "$WORK/time" "$OBL" run --base-url "${!url_var}" --data-dir "$WORK/data-$name" \
        --scenario "$WORK/watch.scenario" > /dev/null 2> "$err" &
    tpid=$!
    pid="$(child_of "$tpid")"
    for _ in $(seq 1 3000); do
        grep -qF "Schul-Erlebnis: Video 1 von 9" "$err" && break
        sleep 0.01
    done
    measure "$tpid" "$pid"
}

median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

serve h264
serve hevc
load_before="$(cut -d' ' -f1-3 /proc/loadavg)"
for name in h264 hevc; do
    : > "$WORK/pairs-$name"
    for pair in $(seq "$PAIRS"); do
        if (( pair % 2 )); then
            ours="$(obl_once "$name")"
            theirs="$(ffmpeg_once "$WORK/$name.mp4")"
        else
            theirs="$(ffmpeg_once "$WORK/$name.mp4")"
            ours="$(obl_once "$name")"
        fi
        echo "$name pair $pair: obl $ours, ffmpeg $theirs" >&2
        echo "$ours $theirs" >> "$WORK/pairs-$name"
    done
done
load_after="$(cut -d' ' -f1-3 /proc/loadavg)"

echo "load average before: $load_before; after: $load_after"
echo "| Film | Pairs | obl CPU per s | ffmpeg CPU per s | CPU ratio (pairs) | median | obl peak RSS | ffmpeg peak RSS | RSS ratio (pairs) | median | whole process CPU, obl / ffmpeg |"
echo "|---|---|---|---|---|---|---|---|---|---|---|"
for name in h264 hevc; do
    f="$WORK/pairs-$name"
    cpu_ratios="$(awk '{printf "%.2f\n", $1 / $4}' "$f")"
    rss_ratios="$(awk '{printf "%.2f\n", $2 / $5}' "$f")"
    printf '| 3840×1920 %s | %s | %s s | %s s | %s | %s | %s MiB | %s MiB | %s | %s | %s s / %s s |\n' \
        "$([[ $name == h264 ]] && echo H.264 || echo HEVC)" "$PAIRS" \
        "$(cut -d' ' -f1 "$f" | median)" "$(cut -d' ' -f4 "$f" | median)" \
        "$(echo "$cpu_ratios" | paste -sd/ | sed 's|/| / |g')" "$(echo "$cpu_ratios" | median)" \
        "$(( $(cut -d' ' -f2 "$f" | median) / 1024 ))" "$(( $(cut -d' ' -f5 "$f" | median) / 1024 ))" \
        "$(echo "$rss_ratios" | paste -sd/ | sed 's|/| / |g')" "$(echo "$rss_ratios" | median)" \
        "$(cut -d' ' -f3 "$f" | median)" "$(cut -d' ' -f6 "$f" | median)"
done
