#!/usr/bin/env bash
# The app's own cost per frame in the OpenXR test runtime: `obl run --xr
# --frame-stats` in the school scene with a 3840×1920 film playing (the
# sample content's first school video replaced by a testsrc2 clip of that
# size, x264 "fast", 20 Mbit/s). The null compositor paces at its own rate and
# draws nothing, so what is measured is the app: its main thread's CPU time
# per frame without the wait in xrWaitFrame, and the wall time from
# xrWaitFrame's return to the end of xrEndFrame. The scripted user chooses
# "Schule" and watches the first video for SECONDS. EYE (a headset's eye
# size such as 1832x1920, else the runtime's recommended one) is each eye's
# swapchain size. With OBL_XR_COMPOSITOR=window the runtime's own compositor
# composes both eyes into a window on an Xvfb screen instead (it allows eyes
# up to 1920x2160; the null compositor's stop at 1920x1080). OBL_XR_VIDEO_LAYER
# (on or off) is passed as --xr-video-layer: the film as the compositor's own
# equirect layer, or drawn into the eyes.
#   bench/xr/bench_xr_frame.sh [BUILD_DIR] [SECONDS] [EYE]
# Not run by CI.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD="${1:-build}"
WATCH="${2:-20}"
EYE="${3:-}"
for f in "$BUILD/hosts/desktop/obl" "$BUILD/server/obl-server"; do
    [[ -x "$f" ]] || { echo "missing $f (build first: scripts/build.sh $BUILD)" >&2; exit 2; }
done
WORK="$(mktemp -d)"
server_pid=""
cleanup() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

bash scripts/make-sample-content.sh "$WORK/content" > /dev/null
ffmpeg -loglevel error -f lavfi -i "testsrc2=size=3840x1920:rate=30:duration=$((WATCH + 10))" \
    -c:v libx264 -preset fast -b:v 20M -pix_fmt yuv420p -y "$WORK/content/schule/schule-01.mp4"
cat > "$WORK/watch.scenario" <<SCENARIO
wait-for-active FrageWurzel 120
look-at JaKnopf
wait-for-active AuswahlWurzel 600
wait 0.5
look-at ErlebnisSchule
wait-for-scene Schule 10
wait-for-log "Schul-Erlebnis: Video 1 von 9" 20
wait $WATCH
SCENARIO
cat > "$WORK/run.sh" <<RUN
set -euo pipefail
export OBL_API_TOKEN="bench-\$(head -c 8 /dev/urandom | od -An -tx1 | tr -d ' \n')"
"$PWD/$BUILD/server/obl-server" --root "$WORK/content" --listen 127.0.0.1:0 --db "$WORK/s.db" 2> "$WORK/server.log" &
for _ in \$(seq 1 200); do
    url="\$(sed -n 's/.* serving .* at \(http:\/\/127\.0\.0\.1:[0-9]*\) .*/\1/p' "$WORK/server.log" | head -n 1)"
    [ -n "\$url" ] && break
    sleep 0.05
done
"$PWD/$BUILD/hosts/desktop/obl" run --xr ${EYE:+--xr-scale $EYE} ${OBL_XR_VIDEO_LAYER:+--xr-video-layer $OBL_XR_VIDEO_LAYER} --xr-remote-port "\$OBL_XR_REMOTE_PORT" --frame-stats --base-url "\$url" \
    --data-dir "$WORK/data" --scenario "$WORK/watch.scenario" > /dev/null 2> "$WORK/obl.err"
kill %1
RUN
# No validation layers here: they are tests' business and cost time.
screen=()
if [ "${OBL_XR_COMPOSITOR:-null}" = window ]; then
    screen=(bash tests/support/with-xvfb.sh 1920x1080)
fi
XR_ENABLE_API_LAYERS= VK_INSTANCE_LAYERS= "${screen[@]}" bash tests/support/with-xr-runtime.sh bash "$WORK/run.sh"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
grep -E "Augenpuffer=" "$WORK/obl.err" | sed 's/.*\(Augenpuffer=[0-9x]*\).*/\1/' | head -n 1
grep -E "^obl run: (main thread|xrWaitFrame|video)|obl: the 360° video" "$WORK/obl.err"
