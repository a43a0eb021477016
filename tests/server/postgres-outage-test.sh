#!/usr/bin/env bash
# Replicas while their PostgreSQL is in trouble, under a fleet of headsets
# that sync in a loop (manifest, file, report) against two servers:
#  - PostgreSQL stopped: every manifest and file of the unchanged content is
#    still served, reports are refused with 503, every report answered 204 is
#    kept, and each server logs one failure line and one recovery line;
#  - PostgreSQL hung (every process stopped): manifests are still answered
#    without waiting for it, reports get 503 within the database time limits,
#    nothing waits for the hang to end.
# The outages last OUTAGE_SECONDS and HANG_SECONDS (default 4 and 5; the
# operator's scenario is 20 and 40) with --db-timeout 1. A manifest that
# waited for the hung database would take the whole hang, so manifests must
# take less than MANIFEST_LIMIT (default half the hang; 1 at the operator's
# scale on a quiet machine) and reports less than REPORT_LIMIT (default
# 3.5 s: a statement, a wait for the pool and a connect of 1 s each).
#   tests/server/postgres-outage-test.sh PATH/TO/obl-server
SERVER="$(realpath "$1")"
source "$(dirname "$0")/pg-lib.sh"
OUTAGE_SECONDS="${OUTAGE_SECONDS:-4}"
HANG_SECONDS="${HANG_SECONDS:-5}"
MANIFEST_LIMIT="${MANIFEST_LIMIT:-$(awk -v h="$HANG_SECONDS" 'BEGIN {print h / 2}')}"
REPORT_LIMIT="${REPORT_LIMIT:-3.5}"
HEADSETS_PER_SERVER=3
pg_init
pg_start
pg_create_db

mkdir -p "$WORK/root/oefen"
head -c 200000 /dev/urandom > "$WORK/root/oefen/stufe-01.mp4"
head -c 300000 /dev/urandom > "$WORK/root/oefen/stufe-02.mp4"
start a --db-timeout 1
start b --db-timeout 1

# headset URL NAME: syncs until $WORK/stop appears; one line per request:
# "KIND CODE SECONDS", reports with their number, unique per headset, sent
# as the duration of a listed slot (the server takes no other slots).
headset() {
  local url="$1" name="$2" n=0 line code
  while [ ! -e "$WORK/stop" ]; do
    line="$(curl -s -o "$WORK/$name.manifest" -w '%{http_code} %{time_total}' --max-time 10 \
      -H "X-Device-Id: $name" "$url/api/manifest?experience=oefen")" || line="000 10"
    echo "manifest $line"
    code="${line%% *}"
    if [ "$code" = 200 ]; then
      for file in stufe-01.mp4 stufe-02.mp4; do
        echo "file $(curl -s -o /dev/null -w '%{http_code} %{time_total}' --max-time 10 "$url/files/oefen/$file" || echo "000 10")"
      done
    fi
    n=$((n + 1))
    echo "report $(curl -s -o /dev/null -w '%{http_code} %{time_total}' --max-time 10 -H "X-Device-Id: $name" \
      --data "{\"deviceId\":\"$name\",\"experience\":\"oefen\",\"slot\":1,\"event\":\"done\",\"bytes\":1,\"durationMs\":$n,\"error\":\"\"}" \
      "$url/api/report" || echo "000 10") $n"
    sleep 0.05
  done > "$WORK/$name.requests"
}

LOOPS=()
for s in a b; do
  for i in $(seq 1 "$HEADSETS_PER_SERVER"); do
    eval "url=\$URL_$s"
    headset "$url" "hs-$s$i" &
    LOOPS+=($!)
  done
done

sleep 1.5
pg_stop
sleep "$OUTAGE_SECONDS"
pg_start
# Each server tries again within a second of its next report.
sleep 3
pg_hang
sleep "$HANG_SECONDS"
pg_continue
sleep 3
touch "$WORK/stop"
for pid in "${LOOPS[@]}"; do wait "$pid"; done

cat "$WORK"/hs-*.requests > "$WORK/all.requests"
[ "$(grep -c '^manifest' "$WORK/all.requests")" -gt 20 ] || fail "too few syncs: $(wc -l < "$WORK/all.requests")"
grep '^manifest' "$WORK/all.requests" | grep -v '^manifest 200 ' > "$WORK/bad-manifests" || true
[ ! -s "$WORK/bad-manifests" ] || fail "manifests failed: $(sort "$WORK/bad-manifests" | uniq -c | head)"
grep '^file' "$WORK/all.requests" | grep -v '^file 200 ' > "$WORK/bad-files" || true
[ ! -s "$WORK/bad-files" ] || fail "files failed: $(head -n 5 "$WORK/bad-files")"
slow="$(awk -v l="$MANIFEST_LIMIT" '$1 == "manifest" && $3 >= l' "$WORK/all.requests" | head -n 5)"
[ -z "$slow" ] || fail "manifests took $MANIFEST_LIMIT s or more: $slow"
slow="$(awk -v l="$REPORT_LIMIT" '$1 == "report" && $3 >= l' "$WORK/all.requests" | head -n 5)"
[ -z "$slow" ] || fail "reports took $REPORT_LIMIT s or more: $slow"
grep '^report' "$WORK/all.requests" | grep -v '^report \(204\|503\) ' > "$WORK/bad-reports" || true
[ ! -s "$WORK/bad-reports" ] || fail "reports answered neither 204 nor 503: $(head -n 5 "$WORK/bad-reports")"
[ "$(grep -c '^report 503 ' "$WORK/all.requests")" -gt 0 ] || fail "no report was refused during the outages"

# Every acknowledged report is kept, and nothing else.
for f in "$WORK"/hs-*.requests; do
  name="$(basename "$f" .requests)"
  acked="$(awk '$1 == "report" && $2 == 204 {print $4}' "$f" | sort -n | tr '\n' ' ')"
  stored="$(psql_obl "SELECT duration_ms FROM reports WHERE device_id = '$name' ORDER BY duration_ms" | tr '\n' ' ')"
  [ "$acked" = "$stored" ] || fail "$name: acknowledged $acked, stored $stored"
done

for s in a b; do
  failures="$(grep -c 'error: database unavailable' "$WORK/$s.log" || true)"
  recoveries="$(grep -c 'database available again after' "$WORK/$s.log" || true)"
  [ "$failures" = 2 ] || fail "$s: $failures failure lines for two outages"
  [ "$recoveries" = 2 ] || fail "$s: $recoveries recovery lines for two outages"
  grep -q 'report not stored\|reports are stored again' "$WORK/$s.log" && fail "$s logged the outage twice"
done
echo "postgres-outage-test: ok: $(grep -c '^manifest' "$WORK/all.requests") syncs," \
  "$(grep -c '^report 204 ' "$WORK/all.requests") reports stored, $(grep -c '^report 503 ' "$WORK/all.requests") refused;" \
  "outage ${OUTAGE_SECONDS} s, hang ${HANG_SECONDS} s; slowest manifest" \
  "$(awk '$1 == "manifest" {print $3}' "$WORK/all.requests" | sort -g | tail -n 1) s," \
  "slowest report $(awk '$1 == "report" {print $3}' "$WORK/all.requests" | sort -g | tail -n 1) s"
grep -h 'database' "$WORK/a.log" "$WORK/b.log"
