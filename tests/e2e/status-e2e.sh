#!/usr/bin/env bash
# The operator's status page in a real browser: `obl sync` reports to
# obl-server, then headless Chromium loads /status and its table shows the
# device's slots; a device id crafted as markup stays text.
#   tests/e2e/status-e2e.sh PATH/TO/obl PATH/TO/obl-server
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

BROWSER="$(command -v chromium || true)"
[ -n "$BROWSER" ] || fail "chromium not installed (scripts/install-deps.sh installs it)"

random_file oefen stufe-01.mp4 4096
random_file oefen stufe-02.mp4 8192
start_server
wait_digests oefen 2
sync_run oefen
expect_rc 0
DEVICE="$(sql "SELECT DISTINCT device_id FROM reports")"
[ -n "$DEVICE" ] || fail "no device id in the reports"
code="$(curl -s -o /dev/null -w '%{http_code}' -H "Authorization: Bearer $OBL_API_TOKEN" -H 'X-Device-Id: x' \
    --data '{"deviceId":"<i>evil</i>","experience":"oefen","slot":1,"event":"failed","bytes":0,"durationMs":1,"error":"<b>kaputt</b>"}' \
    "$SERVER_URL/api/report")"
[ "$code" = 204 ] || fail "crafted report: $code"
code="$(curl -s -o /dev/null -w '%{http_code}' "$SERVER_URL/status")"
[ "$code" = 401 ] || fail "status page without the token: $code"
stop_server

# A browser sends no bearer token: the same database behind a server
# without one.
OBL_API_TOKEN="" start_server

DOM="$WORK/status.html"
SANDBOX=()
if [ "$(id -u)" -eq 0 ]; then SANDBOX=(--no-sandbox); fi
mkdir -p "$WORK/home"
HOME="$WORK/home" timeout -k 5 90 "$BROWSER" --headless --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync --disable-dev-shm-usage \
    "${SANDBOX[@]}" --user-data-dir="$WORK/browser" --dump-dom "$SERVER_URL/status" \
    > "$DOM" 2> "$WORK/browser.err" || fail "chromium failed: $(tail -n 5 "$WORK/browser.err")"

expect_text "$DOM" "<table id=\"devices\">"
expect_text "$DOM" "<td class=\"device\">$DEVICE</td><td class=\"experience\">oefen</td>"
expect_text "$DOM" "<li class=\"done\"><b>1</b> done, 4096 bytes"
expect_text "$DOM" "<li class=\"done\"><b>2</b> done, 8192 bytes"
expect_text "$DOM" "&lt;i&gt;evil&lt;/i&gt;"
expect_text "$DOM" "&lt;b&gt;kaputt&lt;/b&gt;"
expect_no_text "$DOM" "<i>evil</i>"
expect_no_text "$DOM" "<b>kaputt</b>"
expect_no_text "$DOM" "no report for more than a day"
e2e_finish
