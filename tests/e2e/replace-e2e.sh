#!/usr/bin/env bash
# The operator publishes new versions while obl-server runs: a file replaced
# under its name (same size, new content and time) and a slot moved to a new
# file name in slots.json. The next `obl sync` fetches exactly those two,
# records the new digests, deletes the file the slot no longer uses and
# reports both.
#   tests/e2e/replace-e2e.sh PATH/TO/obl PATH/TO/obl-server
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

slots_json() {
    cat > "$ROOT/schule/.slots.json.incoming" <<EOF
{"slots":[
  {"slot":1,"label":"Erstes","fileName":"a.mp4"},
  {"slot":2,"label":"Zweites","fileName":"$1"},
  {"slot":3,"label":"Drittes","fileName":"c.mp4"}
]}
EOF
    mv "$ROOT/schule/.slots.json.incoming" "$ROOT/schule/slots.json"
}

random_file schule a.mp4 150000
random_file schule b.mp4 120000
random_file schule c.mp4 50000
slots_json b.mp4
start_server
wait_digests schule 3

sync_run schule
expect_rc 0
expect_reports schule "1 done 150000" "2 done 120000" "3 done 50000"
old_a="$(sha256_of "$ROOT/schule/a.mp4")"
c_stamp="$(stat -c '%i %Y' "$DATA/Videos/schule/c.mp4")"

# New versions. The digest cache knows a file version by its path, size and
# time, so a.mp4 keeps its size and only its content and time change.
random_file schule a.mp4 150000
touch -d '+2 seconds' "$ROOT/schule/a.mp4"
[ "$(sha256_of "$ROOT/schule/a.mp4")" != "$old_a" ] || fail "a.mp4 did not change"
random_file schule b-neu.mp4 99999
slots_json b-neu.mp4

sync_run schule
expect_rc 0
expect_line "$SYNC_OUT" "Video 1 von 2: Erstes"
expect_line "$SYNC_OUT" "Video 2 von 2: Zweites"
expect_line "$SYNC_OUT" "Alle Videos geladen!"
expect_requests \
    "GET /api/manifest?experience=schule 200" \
    "GET /files/schule/a.mp4 200" "POST /api/report 204" \
    "GET /files/schule/b-neu.mp4 200" "POST /api/report 204"
expect_stored schule a.mp4
expect_stored schule b-neu.mp4
expect_stored schule c.mp4
[ ! -e "$DATA/Videos/schule/b.mp4" ] || fail "b.mp4 was not deleted after slot 2 moved to b-neu.mp4"
[ "$(stat -c '%i %Y' "$DATA/Videos/schule/c.mp4")" = "$c_stamp" ] || fail "c.mp4 was touched"
expect_entry schule 1 a.mp4
expect_entry schule 2 b-neu.mp4
expect_entry schule 3 c.mp4
[ "$(grep -o '"slot":' "$DATA/Videos/schule/manifest.local.json" | wc -l)" -eq 3 ] ||
    fail "local manifest has more than one entry per slot: $(cat "$DATA/Videos/schule/manifest.local.json")"
expect_reports schule "1 done 150000" "2 done 120000" "3 done 50000" "1 done 150000" "2 done 99999"

# And the version after that is quiet again.
sync_run schule
expect_rc 0
expect_requests "GET /api/manifest?experience=schule 200"

e2e_finish
