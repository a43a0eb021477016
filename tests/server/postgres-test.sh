#!/usr/bin/env bash
# Two obl-server processes sharing one PostgreSQL database, as replicas behind
# a load balancer do: the schema made once however often servers start, the
# digest of a file hashed by one server and reused by the other, reports
# written to both at once all kept, and `obl-server reports` reading them.
# PostgreSQL runs from a temporary folder on a loopback port, as an
# unprivileged user when this runs as root (initdb refuses root).
#   tests/server/postgres-test.sh PATH/TO/obl-server
set -euo pipefail
SERVER="$1"
SKIP=77
PGBIN="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)"
if [ -z "$PGBIN" ] || [ ! -x "$PGBIN/initdb" ]; then
  echo "SKIP: PostgreSQL server programs not installed (scripts/install-deps.sh installs them)"
  exit "$SKIP"
fi
WORK="$(mktemp -d)"
chmod 755 "$WORK"
# The unprivileged user may not enter the caller's folder.
cd "$WORK"
PIDS=()
AS=()
if [ "$(id -u)" -eq 0 ]; then AS=(runuser -u nobody --); fi
cleanup() {
  local pid
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [ -f "$WORK/pg/postmaster.pid" ]; then "${AS[@]}" "$PGBIN/pg_ctl" -D "$WORK/pg" -m immediate stop >/dev/null 2>&1 || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; for f in "$WORK"/*.log; do [ -f "$f" ] && { echo "--- $f" >&2; tail -n 20 "$f" >&2; }; done; exit 1; }

mkdir -p "$WORK/pg" "$WORK/sock"
if [ "${#AS[@]}" -gt 0 ]; then chown nobody "$WORK/pg" "$WORK/sock"; fi
"${AS[@]}" "$PGBIN/initdb" -D "$WORK/pg" -A trust -U obl -E UTF8 --locale=C --no-sync >"$WORK/initdb.log" 2>&1 ||
  fail "initdb"
PORT="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')"
"${AS[@]}" "$PGBIN/pg_ctl" -D "$WORK/pg" -w -t 60 -l "$WORK/pg/server.log" \
  -o "-p $PORT -k $WORK/sock -c listen_addresses=127.0.0.1 -c fsync=off" start >/dev/null || fail "pg_ctl start"
"$PGBIN/psql" -h 127.0.0.1 -p "$PORT" -U obl -d postgres -qAt -c "CREATE DATABASE obl" >/dev/null || fail "createdb"
DB="postgresql://obl@127.0.0.1:$PORT/obl"
psql_obl() { "$PGBIN/psql" -h 127.0.0.1 -p "$PORT" -U obl -d obl -qAt -c "$1"; }

mkdir -p "$WORK/root/oefen"
head -c 100000 /dev/urandom > "$WORK/root/oefen/stufe-01.mp4"

# start NAME: a server on a free loopback port over the shared database.
start() {
  "$SERVER" --root "$WORK/root" --listen 127.0.0.1:0 --db "$DB" 2>"$WORK/$1.log" &
  PIDS+=($!)
  local i url=""
  for i in $(seq 1 200); do
    url="$(grep -o 'http://127\.0\.0\.1:[0-9]*' "$WORK/$1.log" | head -1 || true)"
    [ -n "$url" ] && grep -q "digests of oefen" "$WORK/$1.log" && break
    sleep 0.05
  done
  grep -q "digests of oefen" "$WORK/$1.log" || fail "$1 did not start"
  eval "URL_$1=$url"
}

start a
grep -q "digests of oefen: 1 of 1 files ready, 1 hashed now" "$WORK/a.log" || fail "a did not hash the file"
start b
grep -q "digests of oefen: 1 of 1 files ready, 0 hashed now" "$WORK/b.log" || fail "b hashed again instead of sharing"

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
kill -TERM "${PIDS[0]}"
wait "${PIDS[0]}" || fail "a did not stop cleanly"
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
