#!/usr/bin/env bash
# `obl sync` when it gets no manifest: a wrong token (401) and a stopped
# server. With nothing on the machine the run ends incomplete, with the
# refused-access text for the token and the no-connection text offline; with a complete local stock it ends complete without
# transferring anything; with a file of the stock gone it is incomplete again.
#   tests/e2e/offline-e2e.sh PATH/TO/obl PATH/TO/obl-server
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

no_connection="Keine Verbindung zum Server. Bitte WLAN prüfen und die App neu starten."
refused="Zugang zum Server verweigert. Bitte Betreuer fragen."
random_file schule schule-01.mp4 80000
random_file schule schule-02.mp4 90000
start_server
wait_digests schule 2

# Wrong token, nothing on the machine yet.
OBL_API_TOKEN="not-the-token" sync_run schule
expect_rc 1
expect_text "$SYNC_ERR" "Manifest nicht erreichbar: "
expect_text "$SYNC_ERR" "401"
expect_line "$SYNC_OUT" "$refused"
expect_no_text "$SYNC_OUT" "$no_connection"
expect_line "$SYNC_OUT" "obl sync: 'schule' is incomplete"
expect_requests "GET /api/manifest?experience=schule 401"
[ -z "$(ls -A "$DATA/Videos/schule")" ] || fail "something was stored without a manifest"
expect_reports schule

sync_run schule
expect_rc 0
expect_stored schule schule-01.mp4
expect_stored schule schule-02.mp4

# Wrong token again, now with the stock complete: the local stock stands.
OBL_API_TOKEN="not-the-token" sync_run schule
expect_rc 0
expect_text "$SYNC_ERR" "Manifest nicht erreichbar: "
expect_no_text "$SYNC_OUT" "$no_connection"
expect_line "$SYNC_OUT" "obl sync: 'schule' is complete"
# A second refusal of the same client and request within a minute is not
# logged again.
expect_requests

# The server is gone.
stop_server
sync_run schule
expect_rc 0
expect_text "$SYNC_ERR" "Manifest nicht erreichbar: "
expect_no_text "$SYNC_OUT" "$no_connection"
expect_line "$SYNC_OUT" "obl sync: 'schule' is complete"
expect_stored schule schule-01.mp4
expect_stored schule schule-02.mp4

rm "$DATA/Videos/schule/schule-02.mp4"
sync_run schule
expect_rc 1
expect_line "$SYNC_OUT" "$no_connection"
expect_line "$SYNC_OUT" "obl sync: 'schule' is incomplete"

expect_reports schule "1 done 80000" "2 done 90000"
e2e_finish
