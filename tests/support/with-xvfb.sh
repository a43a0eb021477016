#!/usr/bin/env bash
# Runs a command with DISPLAY set to an X server without a screen (Xvfb) of
# the given size, on a display number the server picks itself, so tests
# running side by side do not meet; the server ends with the command. It
# does not reset when its last client leaves (which would refuse the next
# one for a moment). The server keeps its screen in a file that the command
# can read while it runs, $OBL_XVFB_SCREEN (XWD, 32 bits a pixel): a real
# capture of what the windows show.
#   tests/support/with-xvfb.sh WIDTHxHEIGHT COMMAND [ARGS...]
set -euo pipefail
size="$1"
shift
work="$(mktemp -d)"
xvfb_pid=""
cleanup() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM
Xvfb -displayfd 3 -screen 0 "${size}x24" -fbdir "$work" -nolisten tcp -noreset 3> "$work/display" > "$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for ((i = 0; i < 200; i++)); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.05
done
if [ ! -s "$work/display" ]; then
    echo "with-xvfb: Xvfb did not start: $(cat "$work/xvfb.log")" >&2
    exit 1
fi
DISPLAY=":$(head -n 1 "$work/display")"
export DISPLAY
OBL_XVFB_SCREEN="$work/Xvfb_screen0"
export OBL_XVFB_SCREEN
unset WAYLAND_DISPLAY SDL_VIDEODRIVER
# For sanitizer builds: the display libraries' own lifetime allocations.
LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")" && pwd)/lsan-display.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export LSAN_OPTIONS
set +e
"$@"
rc=$?
set -e
exit "$rc"
