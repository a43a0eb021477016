#!/usr/bin/env bash
# `obl run --window` on an X server without a screen (Xvfb) of 480 x 270:
# the window opens at the view size and shows the head view (the school
# question in front of the head, darker than its surround) as the software
# renderer draws it and as the default one (Vulkan) does, a mouse drag
# turns the head onto the "Ja" button, Escape in the window ends the run
# cleanly; without any display the run refuses with a clear message.
#   tests/support/with-xvfb.sh 480x270 tests/e2e/window-e2e.sh PATH/TO/obl PATH/TO/obl-server
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
here="$(cd "$(dirname "$0")" && pwd)"
W=480
H=270

random_file oefen stufe-01.mp4 40000
for i in 1 2 3 4 5 6 7 8 9; do
    random_file schule "schule-0$i.mp4" $((20000 + i * 1000))
done
start_server
wait_digests oefen 1
wait_digests schule 9

# No display at all: refused before anything starts.
sync_files
set +e
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout -k 5 30 "$OBL" run --base-url "$SERVER_URL" \
    --data-dir "$DATA" --window > "$SYNC_OUT" 2> "$SYNC_ERR"
RUN_RC=$?
set -e
expect_run_rc 2
expect_line "$SYNC_ERR" "obl run: --window: no display for the preview window (neither DISPLAY nor WAYLAND_DISPLAY is set)"

[ -n "${DISPLAY:-}" ] || fail "no X server: run under tests/support/with-xvfb.sh ${W}x${H}"
printf 'wait-for-active FrageWurzel 30\nlook 0 0\nwait 60\n' > "$WORK/frage.scenario"

# window_shows_question RENDERER: starts `obl run --window` with the
# renderer asked for (obl_pid) and waits until the window's content, read
# back from the X server, shows the question.
window_shows_question() {
    sync_files
    timeout -k 5 90 "$OBL" run --base-url "$SERVER_URL" --data-dir "$DATA" --scenario "$WORK/frage.scenario" \
        --window --view-size "${W}x${H}" --renderer "$1" > "$SYNC_OUT" 2> "$SYNC_ERR" &
    obl_pid=$!
    E2E_PIDS+=("$obl_pid")
    wait_log "$SYNC_OUT" "Ohne Antwort wird in" 30 || fail "the school question did not show ($1)"
    local shown="" i
    for ((i = 0; i < 50; i++)); do
        rm -f "$WORK/window.png"
        ffmpeg -loglevel error -f x11grab -video_size "${W}x${H}" -i "$DISPLAY+0,0" -frames:v 1 "$WORK/window.png" \
            2> "$WORK/grab.log" || fail "no picture of the screen: $(cat "$WORK/grab.log")"
        if python3 "$here/png-check.py" "$WORK/window.png" "$W" "$H" > "$WORK/check.log"; then
            shown=yes
            break
        fi
        sleep 0.1
    done
    [ -n "$shown" ] || fail "the window does not show the question ($1): $(cat "$WORK/check.log")"
    [ -z "${OBL_E2E_PICTURES:-}" ] || cp "$WORK/window.png" "$OBL_E2E_PICTURES/window-$1.png"
}

# escape_ends_the_run: Escape in the window (under the pointer: no window
# manager gives focus) ends the run cleanly.
escape_ends_the_run() {
    xdotool mousemove $((W / 2)) $((H / 2)) key Escape
    wait_gone "$obl_pid" 20 || fail "obl run still running after Escape"
    set +e
    wait "$obl_pid"
    RUN_RC=$?
    set -e
    expect_run_rc 0
    expect_no_text "$SYNC_ERR" "[Error]"
    expect_no_text "$SYNC_ERR" "obl run:"
}

# The software renderer's picture, then the default's: Vulkan wherever a
# device is (lavapipe here), software only in a build with AddressSanitizer,
# whose leak check lavapipe fails.
window_shows_question software
expect_line "$SYNC_ERR" "obl: head view drawn in software (asked for)"
escape_ends_the_run
window_shows_question auto
grep -qE "^obl: head view drawn (with Vulkan on |in software: a build with AddressSanitizer$)" "$SYNC_ERR" ||
    fail "the default renderer is neither Vulkan nor software for AddressSanitizer: $(grep '^obl: head view' "$SYNC_ERR")"

# A drag to the right turns the head left, onto the "Ja" button about 21
# pixels left of the centre, until its dwell chooses it.
xdotool mousemove $((W / 2)) $((H / 2)) mousedown 1 mousemove $((W / 2 + 21)) $((H / 2)) mouseup 1
wait_log "$SYNC_ERR" "Startladen: „Ja“ gewählt." 15 || fail "the mouse did not turn the head onto the Ja button"

escape_ends_the_run
e2e_finish
