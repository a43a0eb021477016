#!/usr/bin/env bash
# `obl run` without a scenario, stopped with Ctrl-C (SIGINT) in the middle
# of a file: it ends by itself with exit code 0, the sync run's clean-up
# runs, the partial file stays as it was, and the next run resumes it with
# "Range: bytes=N-". The file URLs lead through stall-proxy.py, which stops
# sending after a fixed number of bytes, so the interrupt lands mid-file on
# any machine. With OBL_E2E_XR set (tests/support/with-xr-runtime.sh) the
# run is in the OpenXR runtime: Ctrl-C asks the runtime to end the session,
# and the run ends once it has, just as cleanly.
#   tests/e2e/interrupt-e2e.sh PATH/TO/obl PATH/TO/obl-server
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

big_size=$((8 * 1024 * 1024 + 123))
stall_after=3000000
part="$DATA/Videos/oefen/gross.mp4.part"
random_file oefen gross.mp4 "$big_size"

upstream="$WORK/upstream-url"
: > "$upstream"
python3 "$(dirname "$0")/stall-proxy.py" --upstream-file "$upstream" --stall-after "$stall_after" --stalls 1 \
    --lifetime 120 > "$WORK/proxy.out" 2> "$WORK/proxy.log" &
E2E_PIDS+=($!)
wait_log "$WORK/proxy.out" "relaying at http://127.0.0.1:" 20 || fail "stall-proxy.py did not start"
proxy_url="$(sed -n 's/^relaying at //p' "$WORK/proxy.out")"
start_server --files-base-url "$proxy_url/files"
echo "$SERVER_URL" > "$upstream"
wait_digests oefen 1

sync_files
xr=()
[ -z "${OBL_E2E_XR:-}" ] || xr=(--xr)
"$OBL" run --base-url "$SERVER_URL" --data-dir "$DATA" "${xr[@]}" > "$SYNC_OUT" 2> "$SYNC_ERR" &
app=$!
E2E_PIDS+=("$app")
for ((i = 0; i < 1200; i++)); do
    [ "$(stat -c %s "$part" 2>/dev/null || echo 0)" -eq "$stall_after" ] && break
    kill -0 "$app" 2>/dev/null || fail "obl run ended by itself"
    sleep 0.05
done
[ "$(stat -c %s "$part" 2>/dev/null || echo 0)" -eq "$stall_after" ] || fail "gross.mp4.part never reached $stall_after bytes"
expect_line "$SYNC_OUT" "Video 1 von 1: gross"

kill -INT "$app"
wait_gone "$app" 10 || fail "obl run still running after Ctrl-C"
set +e
wait "$app"
rc=$?
set -e
[ "$rc" -eq 0 ] || fail "obl run exit code $rc after Ctrl-C, expected 0"
[ "$(stat -c %s "$part")" -eq "$stall_after" ] || fail "the partial file changed after Ctrl-C"
cmp -s -n "$stall_after" "$part" "$ROOT/oefen/gross.mp4" || fail "the partial file is not the start of gross.mp4"
[ ! -e "$DATA/Videos/oefen/gross.mp4" ] || fail "gross.mp4 in place after Ctrl-C"
[ -z "${OBL_E2E_XR:-}" ] || expect_no_validation_errors

sync_run oefen
expect_rc 0
expect_line "$WORK/proxy.log" "GET /files/oefen/gross.mp4 range=bytes=$stall_after- -> 206 $((big_size - stall_after))"
expect_stored oefen gross.mp4
e2e_finish
