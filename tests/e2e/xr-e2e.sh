#!/usr/bin/env bash
# `obl run --xr` in the OpenXR test runtime (run by
# tests/support/with-xr-runtime.sh): the main job's two scenarios on the
# sample content, the scripted user's head, hands and controllers reaching
# the app only through the runtime; a fist and an open hand through the
# runtime's hand tracking; what a run without a runtime, or with a step the
# runtime cannot carry, says; and, through the runtime's own compositor in a
# window on an Xvfb screen, that the window shows what the app's snapshot of
# the same still frame shows.
#   tests/e2e/xr-e2e.sh CASE PATH/TO/obl PATH/TO/obl-server
#   CASE: demo | video-layer-off | haende | fehler | picture
# demo plays the 360° videos as the compositor's own layer (the test runtime
# offers XR_KHR_composition_layer_equirect2); video-layer-off the school
# again with them drawn into the eye images; picture compares the window
# with the snapshot both ways.
case_name="${1:-}"
shift || true
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
repo="$(cd "$(dirname "$0")/../.." && pwd)"
scenarios="$(cd "$(dirname "$0")/scenarios" && pwd)"
export OBL_E2E_XR=1

if [ "$case_name" = demo ] || [ "$case_name" = video-layer-off ]; then
    bash "$repo/scripts/make-sample-content.sh" "$ROOT" > /dev/null
elif [ "$case_name" = picture ]; then
    # A film that does not move (colour bars), so a frame and the next agree.
    random_file oefen stufe-01.mp4 40000
    mkdir -p "$ROOT/schule"
    ffmpeg -loglevel error -f lavfi -i "smptebars=size=1024x512:rate=30:duration=30" -c:v libx264 -preset ultrafast \
        -pix_fmt yuv420p -y "$WORK/bars.mp4"
    for i in 1 2 3 4 5 6 7 8 9; do
        cp "$WORK/bars.mp4" "$ROOT/schule/.schule-0$i.mp4"
        mv "$ROOT/schule/.schule-0$i.mp4" "$ROOT/schule/schule-0$i.mp4"
    done
else
    random_file oefen stufe-01.mp4 40000
    random_file schule schule-01.mp4 20000
fi
start_server
if [ "$case_name" = demo ] || [ "$case_name" = video-layer-off ]; then
    wait_digests oefen 5
fi

# picture_of_window NAME [EXTRA_ARGS...]: the still frame, each run with a
# data folder of its own (so it is asked and loads anew); the screen is taken
# once the snapshot is written, while the frame is still held, and the window
# must show the snapshot.
picture_of_window() {
    local name="$1" pictures="$WORK/bilder-$1" capture
    shift
    DATA="$WORK/data-$name"
    (
        for _ in $(seq 1200); do
            [ -s "$pictures/augen.png" ] && break
            sleep 0.05
        done
        sleep 0.2
        cp "$OBL_XVFB_SCREEN" "$WORK/window-$name.xwd"
    ) &
    capture=$!
    E2E_PIDS+=("$capture")
    app_run "$scenarios/xr-still-frame.scenario" --snapshots "$pictures" "$@"
    # Taken while the run held the frame; a run that ended without its
    # picture leaves nothing to wait for.
    kill "$capture" 2> /dev/null || true
    wait "$capture" 2> /dev/null || true
    expect_run_rc 0
    [ -f "$WORK/window-$name.xwd" ] || fail "the window was not taken ($name)"
    python3 "$(dirname "$0")/window-check.py" "$WORK/window-$name.xwd" "$pictures/augen.png" "$WORK/compared-$name" \
        > "$WORK/compared-$name.log" || fail "the window is not the snapshot ($name): $(cat "$WORK/compared-$name.log")"
    # By hand: the pictures compared, to look at.
    if [ -n "${OBL_E2E_PICTURES:-}" ]; then
        mkdir -p "$OBL_E2E_PICTURES"
        cp -r "$WORK/compared-$name" "$OBL_E2E_PICTURES/"
    fi
}

case "$case_name" in
    demo)
        app_run "$repo/scenarios/schule-ja.scenario" --sounds "$ROOT/klaenge" --set SchoolExperience.ueberblendDauer=0.5
        expect_run_rc 0
        expect_text "$SYNC_ERR" "XR-Gerät='Monado: Remote HMD' aktiv=True; Augenpuffer="
        expect_text "$SYNC_ERR" "obl: the 360° video goes to the OpenXR compositor as a layer of its own (XR_KHR_composition_layer_equirect2)"
        app_run "$repo/scenarios/oefen.scenario" --sounds "$ROOT/klaenge" --frame-stats
        expect_run_rc 0
        expect_text "$SYNC_ERR" "obl run: main thread per XR frame (without the wait in xrWaitFrame): "
        expect_text "$SYNC_ERR" "obl run: frames the OpenXR runtime discarded: 0"
        # Each video that played says what became of its pictures.
        grep -qE "^obl run: video [^ ]+\.mp4: [0-9]+ pictures shown, [0-9]+ skipped, [0-9]+ late$" "$SYNC_ERR" ||
            fail "no picture counts of a video in the frame statistics"
        ;;
    video-layer-off)
        app_run "$repo/scenarios/schule-ja.scenario" --sounds "$ROOT/klaenge" --set SchoolExperience.ueberblendDauer=0.5 \
            --xr-video-layer off
        expect_run_rc 0
        expect_text "$SYNC_ERR" "obl: the 360° video is drawn into the eye images (its own layer is switched off)"
        ;;
    haende)
        app_run "$scenarios/xr-haende.scenario" --snapshots "$WORK/bilder" --snapshot-every 1
        expect_run_rc 0
        # Both eyes side by side, from the app's own swapchain images.
        eye="$(sed -n 's/.*Augenpuffer=\([0-9]*x[0-9]*\);.*/\1/p' "$SYNC_ERR" | head -n 1)"
        [ -n "$eye" ] || fail "no eye texture size in the picture-quality line"
        got="$(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); assert d[:8]==b"\x89PNG\r\n\x1a\n"; print("%dx%d" % struct.unpack(">II", d[16:24]))' "$WORK/bilder/augen.png")" ||
            fail "no PNG snapshot"
        [ "$got" = "$((${eye%x*} * 2))x${eye#*x}" ] || fail "snapshot $got, expected both eyes of $eye side by side"
        [ -f "$WORK/bilder/view-000000.png" ] || fail "no periodic snapshot"
        if [ "${OBL_XR_COMPOSITOR:-null}" = window ]; then
            # No headset display here: the runtime composes into a window.
            expect_text "$SYNC_ERR" "No non-desktop output available"
        fi
        ;;
    picture)
        [ "${OBL_XR_COMPOSITOR:-null}" = window ] && [ -n "${OBL_XVFB_SCREEN:-}" ] ||
            fail "the picture case needs the window compositor on an Xvfb screen"
        # The film as the compositor's own layer (where the runtime offers
        # it), then drawn into the eyes: the snapshot shows what the window
        # shows either way.
        picture_of_window video-layer-on
        picture_of_window video-layer-off --xr-video-layer off
        # And the user sees the same either way.
        python3 "$(dirname "$0")/window-check.py" "$WORK/window-video-layer-on.xwd" \
            "$WORK/compared-video-layer-off/window.png" "$WORK/compared-layers" > "$WORK/compared-layers.log" ||
            fail "the window with the film's own layer is not the window with the film in the eyes: $(cat "$WORK/compared-layers.log")"
        ;;
    fehler)
        # No runtime at all: neither XR_RUNTIME_JSON nor an active one.
        set +e
        env -u XR_RUNTIME_JSON XDG_CONFIG_DIRS="$WORK/none" XDG_CONFIG_HOME="$WORK/none" \
            "$OBL" run --xr --base-url "$SERVER_URL" --data-dir "$DATA" > "$WORK/out" 2> "$WORK/err"
        rc=$?
        set -e
        [ "$rc" -eq 2 ] || fail "obl run --xr without a runtime: exit $rc, expected 2"
        expect_text "$WORK/err" "obl run: no OpenXR runtime was found (XR_ERROR_RUNTIME_UNAVAILABLE)"
        # Another program on the remote driver's port: named before the run,
        # not found out later through poses that never arrive.
        port="${OBL_XR_REMOTE_PORT:-4242}"
        python3 -c 'import socket,sys,time; s=socket.socket(); s.bind(("127.0.0.1", int(sys.argv[1]))); s.listen(); print("up", flush=True); time.sleep(120)' \
            "$port" > "$WORK/squatter" &
        squatter=$!
        for _ in $(seq 50); do grep -q up "$WORK/squatter" && break; sleep 0.1; done
        set +e
        "$OBL" run --xr --xr-remote-port "$port" --base-url "$SERVER_URL" --data-dir "$DATA" \
            --scenario "$scenarios/xr-haende.scenario" > "$WORK/out" 2> "$WORK/err"
        rc=$?
        set -e
        kill "$squatter"
        wait "$squatter" 2> /dev/null || true
        [ "$rc" -eq 2 ] || fail "obl run --xr with the remote driver's port taken: exit $rc, expected 2"
        expect_text "$WORK/err" "obl run: the remote driver's port $port is taken by another program; the runtime could not listen on it"
        # A refresh rate the runtime does not list is named before the run.
        app_run "$scenarios/xr-haende.scenario" --xr-refresh 91
        expect_run_rc 2
        expect_text "$SYNC_ERR" "obl run: the OpenXR runtime offers no 91 Hz refresh rate, only "
        # An eye larger than the runtime's largest swapchain, named with both sizes.
        app_run "$scenarios/xr-haende.scenario" --xr-scale 8000x10
        expect_run_rc 2
        expect_text "$SYNC_ERR" "obl run: an eye of 8000x10 is larger than the runtime allows ("
        # A step the runtime cannot carry fails, never silently.
        app_run "$scenarios/xr-gelenke.scenario"
        expect_run_rc 1
        expect_text "$SYNC_ERR" "scenario:3: hand-joints cannot act through the OpenXR runtime"
        ;;
    *)
        echo "usage: $0 demo|video-layer-off|haende|fehler|picture PATH/TO/obl PATH/TO/obl-server" >&2
        exit 2
        ;;
esac
echo "xr-e2e $case_name: ok"
