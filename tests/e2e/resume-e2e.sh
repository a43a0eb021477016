#!/usr/bin/env bash
# `obl sync` killed in the middle of a file, then run again: the next run
# keeps the slot it had finished, asks obl-server for the rest of the file
# with "Range: bytes=N-", gets 206 with exactly the missing bytes, and ends
# with the whole file. Then the same with a server that published another
# version in between: the resumed file fails its digest, is thrown away and
# fetched whole. The file URLs lead through stall-proxy.py, which stops
# sending after a fixed number of bytes, so each kill lands mid-file on any
# machine.
#   tests/e2e/resume-e2e.sh PATH/TO/obl PATH/TO/obl-server
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

big_size=$((24 * 1024 * 1024 + 321))
stall_after=5000000
videos="$DATA/Videos/schule"
part="$videos/lang.mp4.part"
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
python3 "$(dirname "$0")/stall-proxy.py" --upstream-file "$upstream" --stall-after "$stall_after" --stalls 2 \
    --lifetime 240 > "$WORK/proxy.out" 2> "$WORK/proxy.log" &
E2E_PIDS+=($!)
wait_log "$WORK/proxy.out" "relaying at http://127.0.0.1:" 20 || fail "stall-proxy.py did not start"
proxy_url="$(sed -n 's/^relaying at //p' "$WORK/proxy.out")"

start_server --files-base-url "$proxy_url/files"
echo "$SERVER_URL" > "$upstream"
wait_digests schule 2

# Starts `obl sync` and kills it once lang.mp4.part holds what the relay lets
# through; then waits until the relay has hung up on the server, so that the
# cut-off transfer is logged before the next run marks the log. One attempt
# and a short idle limit bound a client this script might leave behind.
sync_killed_mid_file() {
    local client i cutoffs
    cutoffs="$(grep -c '"GET /files/schule/lang.mp4" 200 ' "$SERVER_LOG" || true)"
    sync_files
    "$OBL" sync --experience schule --base-url "$SERVER_URL" --data-dir "$DATA" --max-retries 0 --idle-timeout 30 \
        > "$SYNC_OUT" 2> "$SYNC_ERR" &
    client=$!
    E2E_PIDS+=("$client")
    for ((i = 0; i < 1200; i++)); do
        [ "$(stat -c %s "$part" 2>/dev/null || echo 0)" -eq "$stall_after" ] && break
        kill -0 "$client" 2>/dev/null || fail "obl sync ended before it was killed"
        sleep 0.05
    done
    [ "$(stat -c %s "$part" 2>/dev/null || echo 0)" -eq "$stall_after" ] ||
        fail "lang.mp4.part never reached $stall_after bytes"
    kill -KILL "$client"
    wait "$client" 2>/dev/null || true
    for ((i = 0; i < 600; i++)); do
        [ "$(grep -c '"GET /files/schule/lang.mp4" 200 ' "$SERVER_LOG")" -gt "$cutoffs" ] && return 0
        sleep 0.05
    done
    fail "the stalled transfer never ended on the server"
}

# The partial file is the start of the server's current lang.mp4.
expect_partial() {
    [ "$(stat -c %s "$part")" -eq "$stall_after" ] || fail "the partial file changed after the kill"
    cmp -s -n "$stall_after" "$part" "$ROOT/schule/lang.mp4" || fail "the partial file is not the start of lang.mp4"
}

# The first run: slot 1 arrives whole, slot 2 is cut off.
sync_killed_mid_file
expect_stored schule kurz.mp4
expect_entry schule 1 kurz.mp4
[ ! -e "$videos/lang.mp4" ] || fail "lang.mp4 in place after the kill"
expect_no_text "$videos/manifest.local.json" "lang.mp4"
expect_partial
expect_reports schule "1 done 100000"
expect_line "$WORK/proxy.log" "GET /files/schule/kurz.mp4 range=- -> 200 100000"
expect_line "$WORK/proxy.log" "GET /files/schule/lang.mp4 range=- -> 200 $stall_after"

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

# A new version is cut off mid-file; the accepted old one stays in place and
# on record until a new one has passed its test.
cp "$videos/lang.mp4" "$WORK/lang-v1.mp4"
random_file schule lang.mp4 "$big_size"
sync_killed_mid_file
expect_partial
cmp -s "$videos/lang.mp4" "$WORK/lang-v1.mp4" || fail "the accepted lang.mp4 changed before its successor arrived"
expect_text "$videos/manifest.local.json" "$(sha256_of "$WORK/lang-v1.mp4")"

# Before the resume the server swaps in yet another version of the same size:
# the resumed file mixes two versions, fails its digest, and the retry
# fetches the new one whole.
random_file schule lang.mp4 "$big_size"
sync_run schule
expect_rc 0
expect_text "$SYNC_ERR" "Prüfsumme weicht ab — Datei verworfen."
expect_line "$SYNC_OUT" "Erneuter Versuch (1/3)..."
expect_line "$SYNC_OUT" "Alle Videos geladen!"
expect_requests \
    "GET /api/manifest?experience=schule 200" \
    "GET /files/schule/lang.mp4 206" \
    "GET /files/schule/lang.mp4 200" "POST /api/report 204"
expect_stored schule lang.mp4
expect_entry schule 2 lang.mp4
expect_reports schule "1 done 100000" "2 done $big_size" "2 done $big_size"

e2e_finish
