#!/usr/bin/env bash
# The operator's status page in a real browser: a fleet of 30 named headsets
# (one synced by `obl sync`, the rest from a fixture database), logged in from
# headless Chromium with HTTP Basic credentials whose password is the token.
# The page shows the summary line, failures and the silent headset first,
# German dates, and the per-headset page; markup and bidirectional controls
# in report fields stay inert text.
#   tests/e2e/status-e2e.sh PATH/TO/obl PATH/TO/obl-server
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

BROWSER="$(command -v chromium || true)"
if [ -z "$BROWSER" ]; then
    echo "SKIP: chromium not installed (scripts/install-deps.sh installs it)"
    exit 77
fi

random_file oefen stufe-01.mp4 4096
random_file oefen stufe-02.mp4 8192
start_server
wait_digests oefen 2
sync_run oefen
expect_rc 0
DEVICE="$(sql "SELECT DISTINCT device_id FROM reports")"
[ -n "$DEVICE" ] || fail "no device id in the reports"
"$SERVER" name "$DEVICE" "Brille 30" --db "$DB" > /dev/null || fail "naming the synced headset"

# The fixture: 26 headsets ready, two whose last attempt failed, one silent
# for three days since it last synced an older version.
now="$(date -u +%Y-%m-%dT%H:%M:%S.000Z)"
old="$(date -u -d '-3 days' +%Y-%m-%dT%H:%M:%S.000Z)"
{
    echo "BEGIN;"
    for i in $(seq 1 29); do
        id="$(printf 'fixture-%02d-%s' "$i" "$(printf '%s' "$i" | sha256sum | head -c 24)")"
        seen="$now"
        second="'done', 8192, 900, ''"
        if [ "$i" -le 2 ]; then second="'failed', 0, 900, 'Download fehlgeschlagen nach 4 Versuchen: Zugang verweigert (HTTP 401)'"; fi
        if [ "$i" -eq 3 ]; then seen="$old"; fi
        echo "INSERT INTO devices (device_id, name, last_seen) VALUES ('$id', 'Brille $(printf %02d "$i")', '$seen');"
        echo "INSERT INTO latest_reports VALUES ('$id', 'oefen', 1, 'done', 4096, 800, '', '$seen');"
        echo "INSERT INTO latest_reports VALUES ('$id', 'oefen', 2, $second, '$seen');"
    done
    echo "COMMIT;"
} | sqlite3 -batch "$DB" || fail "fixture database"
# A device's texts crafted as markup and with a right-to-left override.
code="$(curl -s -o /dev/null -w '%{http_code}' -H "Authorization: Bearer $OBL_API_TOKEN" -H 'X-Device-Id: x' \
    --data "{\"deviceId\":\"<i>evil</i>\",\"experience\":\"oefen\",\"slot\":1,\"event\":\"failed\",\"bytes\":0,\"durationMs\":1,\"error\":\"<b>kaputt</b> $(printf '\u202e')gnp.exe\"}" \
    "$SERVER_URL/api/report")"
[ "$code" = 204 ] || fail "crafted report: $code"
sql "DELETE FROM devices WHERE device_id = '<i>evil</i>'"
code="$(curl -s -o /dev/null -w '%{http_code}' "$SERVER_URL/status")"
[ "$code" = 401 ] || fail "status page without credentials: $code"

SANDBOX=()
if [ "$(id -u)" -eq 0 ]; then SANDBOX=(--no-sandbox); fi
mkdir -p "$WORK/home"
# browse URL OUT: the page's DOM after loading, logged in as "betreuer".
browse() {
    local login="${SERVER_URL/http:\/\//http://betreuer:$OBL_API_TOKEN@}"
    HOME="$WORK/home" timeout -k 5 90 "$BROWSER" --headless --disable-gpu --disable-quic --no-first-run \
        --disable-background-networking --disable-component-update --disable-sync --disable-dev-shm-usage \
        "${SANDBOX[@]}" --user-data-dir="$WORK/browser-$2" --dump-dom "$login$1" \
        > "$WORK/$2" 2> "$WORK/browser.err" || fail "chromium failed: $(tail -n 5 "$WORK/browser.err")"
}

browse /status fleet.html
DOM="$WORK/fleet.html"
expect_text "$DOM" '<html lang="de">'
expect_text "$DOM" '<strong>27 von 31 Brillen bereit</strong>, 0 unfertig, 3 mit Fehler, 1 seit über einem Tag still'
grep -q "<td class=\"name\" title=\"Brille 30\"><a href=\"/status/$DEVICE\">Brille 30</a>" "$DOM" ||
    fail "the synced headset's name"
# Rows in order: the three failed, then the silent one, then the rest.
grep -o '<tr class="[a-z]*"' "$DOM" | head -n 5 | tr '\n' ' ' > "$WORK/order"
expect_text "$WORK/order" '<tr class="failed" <tr class="failed" <tr class="failed" <tr class="stale" <tr class="ready"'
grep -Eq '<time datetime="[^"]*">[0-3][0-9]\.[01][0-9]\.20[0-9][0-9], [0-2][0-9]:[0-5][0-9]:[0-5][0-9]</time>' "$DOM" ||
    fail "no German date"
# The cause shortened to keep the line; the headset's page has it whole.
expect_text "$DOM" "\">Download fehlgeschlagen nach 4 Versuchen: Zugang…</a>"
expect_text "$DOM" "&lt;i&gt;evil&lt;/i&gt;"
expect_text "$DOM" '&lt;b&gt;kaputt&lt;/b&gt; \u202egnp.exe'
expect_no_text "$DOM" "<i>evil</i>"
expect_no_text "$DOM" "<b>kaputt</b>"
expect_no_text "$DOM" "$(printf '\u202e')"

browse "/status/$DEVICE" device.html
expect_text "$WORK/device.html" "<h1>Brille 30</h1>"
expect_text "$WORK/device.html" "<td>oefen</td><td>2</td><td>geladen</td><td>0,0 MB</td>"
e2e_finish
