#!/usr/bin/env bash
# `obl sync` against obl-server on loopback: a complete sync of an experience
# with slots.json and of one without, a re-run that transfers nothing (also
# after a server restart, which must not hash the files again), and the
# reports in the server's database and its report table.
#   tests/e2e/sync-e2e.sh PATH/TO/obl PATH/TO/obl-server
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

random_file schule "Schülerin am Tank.mp4" 300000
random_file schule schule-02.mp4 200007
random_file schule schule-03.mp4 1
cat > "$ROOT/schule/slots.json" <<'EOF'
{"slots":[
  {"slot":1,"label":"Am Tor mit Direktor","fileName":"Schülerin am Tank.mp4"},
  {"slot":2,"label":"Ilvane mit Schülerschar","fileName":"schule-02.mp4"},
  {"slot":3,"label":"Pausenhof","fileName":"schule-03.mp4"}
]}
EOF
random_file oefen stufe-02.mp4 65536
random_file oefen stufe-01.mp4 123456
random_file oefen .stufe-03.mp4 1000
random_file oefen notizen.txt 10

start_server
wait_digests schule 3
wait_digests oefen 2

# A first sync: every slot transferred once, verified, recorded, reported.
sync_run schule
expect_rc 0
expect_line "$SYNC_OUT" "Prüfe Videostand..."
expect_line "$SYNC_OUT" "Video 1 von 3: Am Tor mit Direktor"
expect_line "$SYNC_OUT" "Video 2 von 3: Ilvane mit Schülerschar"
expect_line "$SYNC_OUT" "Video 3 von 3: Pausenhof"
expect_line "$SYNC_OUT" "Alle Videos geladen!"
expect_line "$SYNC_OUT" "obl sync: 'schule' is complete"
expect_requests \
    "GET /api/manifest?experience=schule 200" \
    "GET /files/schule/Schülerin am Tank.mp4 200" "POST /api/report 204" \
    "GET /files/schule/schule-02.mp4 200" "POST /api/report 204" \
    "GET /files/schule/schule-03.mp4 200" "POST /api/report 204"
expect_stored schule "Schülerin am Tank.mp4"
expect_stored schule schule-02.mp4
expect_stored schule schule-03.mp4
expect_entry schule 1 "Schülerin am Tank.mp4"
expect_entry schule 2 schule-02.mp4
expect_entry schule 3 schule-03.mp4
expect_reports schule "1 done 300000" "2 done 200007" "3 done 1"

# Without slots.json: the video files in name order, dot names and other
# files left out.
sync_run oefen
expect_rc 0
expect_line "$SYNC_OUT" "Video 1 von 2: stufe-01"
expect_line "$SYNC_OUT" "Video 2 von 2: stufe-02"
expect_requests \
    "GET /api/manifest?experience=oefen 200" \
    "GET /files/oefen/stufe-01.mp4 200" "POST /api/report 204" \
    "GET /files/oefen/stufe-02.mp4 200" "POST /api/report 204"
expect_stored oefen stufe-01.mp4
expect_stored oefen stufe-02.mp4
expect_entry oefen 1 stufe-01.mp4
expect_entry oefen 2 stufe-02.mp4
[ "$(ls -A "$DATA/Videos/oefen")" = "$(printf '%s\n' manifest.local.json stufe-01.mp4 stufe-02.mp4)" ] ||
    fail "oefen holds more than its videos: $(ls -A "$DATA/Videos/oefen")"
expect_reports oefen "1 done 123456" "2 done 65536"

# A re-run finds everything up to date: the manifest and nothing else, the
# files and the local manifest untouched.
stamp() { stat -c '%i %s %Y' "$DATA/Videos/schule/"* | sort; }
before="$(stamp)"
sync_run schule
expect_rc 0
expect_line "$SYNC_OUT" "Alle Videos geladen!"
expect_no_text "$SYNC_OUT" "Video 1 von"
expect_requests "GET /api/manifest?experience=schule 200"
[ "$(stamp)" = "$before" ] || fail "the re-run touched the stock"
expect_reports schule "1 done 300000" "2 done 200007" "3 done 1"

# A restarted server takes the digests from its database, and the headset
# still has nothing to fetch.
stop_server
start_server
wait_digests schule 3
expect_text "$SERVER_LOG" "digests of schule: 3 of 3 files ready, 0 hashed now"
sync_run schule
expect_rc 0
expect_requests "GET /api/manifest?experience=schule 200"

# The operator's view: one row per device, experience and slot, each from the
# device id the app sent in its X-Device-Id header.
device="$(sql "SELECT DISTINCT device_id FROM reports")"
[ -n "$device" ] && [ "$(printf '%s\n' "$device" | wc -l)" -eq 1 ] || fail "reports from devices: $device"
table="$WORK/reports.log"
"$SERVER" reports --db "$DB" > "$table"
[ "$(wc -l < "$table")" -eq 6 ] || fail "report table: $(cat "$table")"
head -n 1 "$table" | grep -q '^DEVICE  *EXPERIENCE  *SLOT  *EVENT  *BYTES' || fail "report table header"
for row in "oefen 1 done 123456" "oefen 2 done 65536" "schule 1 done 300000" "schule 2 done 200007" \
    "schule 3 done 1"; do
    read -r exp slot event bytes <<< "$row"
    grep -Eq "^$device +$exp +$slot +$event +$bytes +[0-9]+ +[0-9TZ:.-]+$" "$table" || fail "report table row $row"
done

e2e_finish
