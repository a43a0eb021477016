#!/usr/bin/env bash
# `obl sync` killed in the middle of a file, then run again: the next run
# keeps the slot it had finished, asks obl-server for the rest of the file
# with "Range: bytes=N-", gets 206 with exactly the missing bytes, and ends
# with the whole file. The file URLs lead through stall-proxy.py, which stops
# sending after a fixed number of bytes, so the kill lands mid-file on any
# machine.
#   tests/e2e/resume-e2e.sh PATH/TO/obl PATH/TO/obl-server
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

big_size=$((24 * 1024 * 1024 + 321))
stall_after=5000000
random_file schule kurz.mp4 100000
random_file schule lang.mp4 "$big_size"
cat > "$ROOT/schule/slots.json" <<'EOF'
{"slots":[
  {"slot":1,"label":"Kurz","fileName":"kurz.mp4"},
  {"slot":2,"label":"Lang","fileName":"lang.mp4"}
]}
EOF

upstream="$WORK/upstream-url"
: > "$upstream"
python3 "$(dirname "$0")/stall-proxy.py" --upstream-file "$upstream" --stall-after "$stall_after" --lifetime 240 \
    > "$WORK/proxy.out" 2> "$WORK/proxy.log" &
E2E_PIDS+=($!)
wait_log "$WORK/proxy.out" "relaying at http://127.0.0.1:" 20 || fail "stall-proxy.py did not start"
proxy_url="$(sed -n 's/^relaying at //p' "$WORK/proxy.out")"

start_server --files-base-url "$proxy_url/files"
echo "$SERVER_URL" > "$upstream"
wait_digests schule 2

# The first run: slot 1 arrives whole, slot 2 stalls after $stall_after bytes.
sync_files
"$OBL" sync --experience schule --base-url "$SERVER_URL" --data-dir "$DATA" > "$SYNC_OUT" 2> "$SYNC_ERR" &
client=$!
E2E_PIDS+=("$client")
part="$DATA/Videos/schule/lang.mp4.part"
for ((i = 0; i < 1200; i++)); do
    [ "$(stat -c %s "$part" 2>/dev/null || echo 0)" -eq "$stall_after" ] && break
    kill -0 "$client" 2>/dev/null || fail "obl sync ended before it was killed"
    sleep 0.05
done
[ "$(stat -c %s "$part" 2>/dev/null || echo 0)" -eq "$stall_after" ] || fail "lang.mp4.part never reached $stall_after bytes"
kill -KILL "$client"
wait "$client" 2>/dev/null || true

expect_stored schule kurz.mp4
expect_entry schule 1 kurz.mp4
[ ! -e "$DATA/Videos/schule/lang.mp4" ] || fail "lang.mp4 in place after the kill"
expect_no_text "$DATA/Videos/schule/manifest.local.json" "lang.mp4"
[ "$(stat -c %s "$part")" -eq "$stall_after" ] || fail "the partial file changed after the kill"
cmp -s -n "$stall_after" "$part" "$ROOT/schule/lang.mp4" || fail "the partial file is not the start of lang.mp4"
expect_reports schule "1 done 100000"
expect_line "$WORK/proxy.log" "GET /files/schule/kurz.mp4 range=- -> 200 100000"
expect_line "$WORK/proxy.log" "GET /files/schule/lang.mp4 range=- -> 200 $stall_after"
# The relay hangs up on the server once the client is gone; that cut-off
# transfer belongs to the first run.
wait_log "$SERVER_LOG" '"GET /files/schule/lang.mp4" 200 ' 30 || fail "the stalled transfer never ended on the server"

# The second run resumes where the partial file ends.
sync_run schule
expect_rc 0
expect_line "$SYNC_OUT" "Video 1 von 1: Lang"
expect_line "$SYNC_OUT" "Alle Videos geladen!"
expect_line "$WORK/proxy.log" "GET /files/schule/lang.mp4 range=bytes=$stall_after- -> 206 $((big_size - stall_after))"
expect_requests \
    "GET /api/manifest?experience=schule 200" \
    "GET /files/schule/lang.mp4 206" "POST /api/report 204"
grep -q "\"GET /files/schule/lang.mp4\" 206 $((big_size - stall_after)) " "$SERVER_LOG" ||
    fail "the 206 answer did not carry exactly the missing bytes"
expect_stored schule lang.mp4
expect_stored schule kurz.mp4
expect_entry schule 1 kurz.mp4
expect_entry schule 2 lang.mp4
expect_reports schule "1 done 100000" "2 done $big_size"

expect_token_kept
echo "resume-e2e: ok"
