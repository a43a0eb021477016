#!/usr/bin/env bash
# Two obl-server processes sharing one PostgreSQL database, as replicas behind
# a load balancer do: the schema made once however often servers start, the
# digest of a file hashed by one server and reused by the other, reports
# written to both at once all kept, and `obl-server reports` reading them.
# PostgreSQL runs from a temporary folder on a loopback port, as an
# unprivileged user when this runs as root (initdb refuses root).
#   tests/server/postgres-test.sh PATH/TO/obl-server
SERVER="$(realpath "$1")"
source "$(dirname "$0")/pg-lib.sh"
pg_init
pg_start
pg_create_db

mkdir -p "$WORK/root/oefen"
head -c 100000 /dev/urandom > "$WORK/root/oefen/stufe-01.mp4"

start a
grep -q "digests of oefen: 1 of 1 files ready, 1 hashed now" "$WORK/a.log" || fail "a did not hash the file"
start b
grep -q "digests of oefen: 1 of 1 files ready, 0 hashed now" "$WORK/b.log" || fail "b hashed again instead of sharing"
# The reports below name 40 slots; the server takes reports only for slots
# its manifest lists (the listing is read afresh on each request).
python3 -c 'import json; print(json.dumps([{"slot": i, "label": str(i), "fileName": "stufe-01.mp4"} for i in range(1, 41)]))' \
  > "$WORK/root/oefen/slots.json"

post() {
  local url="$1" n="$2" i
  for i in $(seq 1 "$n"); do
    curl -s -o /dev/null -w '%{http_code}\n' -H "X-Device-Id: hs-$3" \
      --data "{\"deviceId\":\"hs-$3\",\"experience\":\"oefen\",\"slot\":$i,\"event\":\"done\",\"bytes\":$i,\"durationMs\":1,\"error\":\"\"}" \
      "$url/api/report"
  done > "$WORK/post-$3.codes"
}
post "$URL_a" 40 a &
P1=$!
post "$URL_b" 40 b &
P2=$!
wait "$P1" "$P2"
[ "$(cat "$WORK/post-a.codes" "$WORK/post-b.codes" | grep -c '^204$')" = 80 ] ||
  fail "not every report was answered 204"
[ "$(psql_obl 'SELECT COUNT(*) FROM reports')" = 80 ] || fail "reports lost: $(psql_obl 'SELECT COUNT(*) FROM reports')"

# A restart runs the schema statements again without harm.
kill -TERM "$PID_a"
wait "$PID_a" || fail "a did not stop cleanly"
start c
curl -s "$URL_c/api/manifest?experience=oefen" | grep -q '"sha256"' || fail "manifest from c"

table="$("$SERVER" reports --db "$DB")"
[ "$(echo "$table" | grep -c '^hs-')" = 80 ] || fail "report table: $table"
echo "$table" | grep -q '^hs-b  *oefen  *40  *done  *40' || fail "report table row: $table"

set +e
"$SERVER" reports --db "postgresql://obl:geheim@127.0.0.1:$PORT/obl" >"$WORK/pw.out" 2>"$WORK/pw.err"
code=$?
set -e
[ "$code" -eq 1 ] || fail "a password in --db should be refused, exit $code"
grep -q "PGPASSWORD" "$WORK/pw.err" || fail "password refusal: $(cat "$WORK/pw.err")"
echo "postgres-test: ok"
