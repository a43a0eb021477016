#!/usr/bin/env bash
# The obl-server program as an operator runs it: command line, token from the
# environment (a short one refused), a listener other machines reach needs a
# token or --no-token, start-up failures with their exit codes, a port in use
# refused, a report stored and printed, clean stop on SIGTERM.
#   tests/server/cli-test.sh PATH/TO/obl-server
set -euo pipefail
SERVER="$1"
WORK="$(mktemp -d)"
PID=""
cleanup() {
  if [ -n "$PID" ]; then kill "$PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; [ -f "$WORK/err" ] && cat "$WORK/err" >&2; exit 1; }

"$SERVER" --help | grep -q -- "--files-base-url" || fail "--help"

set +e
"$SERVER" --root "$WORK" --listen 0.0.0.0:0 2>"$WORK/err"; code=$?
set -e
[ "$code" -eq 2 ] || fail "plain HTTP on 0.0.0.0 should exit 2, got $code"
[ "$(wc -l < "$WORK/err")" -eq 1 ] || fail "expected one error line"
grep -q "loopback" "$WORK/err" || fail "error names the loopback rule"

mkdir -p "$WORK/root/oefen"
printf 'abc' > "$WORK/root/oefen/stufe-01.mp4"

# exits EXPECTED-CODE RULE-TEXT COMMAND...: the server refuses to start, naming the rule.
refuses() {
  local want="$1" rule="$2" code
  shift 2
  set +e
  "$@" 2>"$WORK/err" </dev/null; code=$?
  set -e
  [ "$code" -eq "$want" ] || fail "$* should exit $want, got $code"
  grep -q -- "$rule" "$WORK/err" || fail "$*: the error names \"$rule\": $(cat "$WORK/err")"
}
OBL_API_TOKEN="fifteen-chars-x" refuses 2 "at least 16 characters" \
  "$SERVER" --root "$WORK/root" --listen 127.0.0.1:0 --db "$WORK/short.db"
# A setting the operator must change exits 2; whatever fails on the way, 1.
printf 'a-token-from-the-file\n' > "$WORK/token"
OBL_API_TOKEN="a-token-of-the-environment" refuses 2 "contradict each other" \
  "$SERVER" --root "$WORK/root" --listen 127.0.0.1:0 --db "$WORK/start.db" --no-token
OBL_API_TOKEN="a-token-of-the-environment" refuses 1 "not both" \
  "$SERVER" --root "$WORK/root" --listen 127.0.0.1:0 --db "$WORK/start.db" --token-file "$WORK/token"
refuses 1 "cannot read token file" \
  "$SERVER" --root "$WORK/root" --listen 127.0.0.1:0 --db "$WORK/start.db" --token-file "$WORK/missing"
refuses 1 "content root is not a directory" \
  "$SERVER" --root "$WORK/missing" --listen 127.0.0.1:0 --db "$WORK/start.db"
refuses 1 "no database at" "$SERVER" reports --db "$WORK/missing.db"
if openssl req -x509 -newkey rsa:2048 -nodes -keyout "$WORK/key.pem" -out "$WORK/cert.pem" -days 1 \
  -subj /CN=localhost -batch >/dev/null 2>&1; then
  TLS=(--tls-cert "$WORK/cert.pem" --tls-key "$WORK/key.pem")
  refuses 2 "needs a token" "$SERVER" --root "$WORK/root" --listen 0.0.0.0:0 --db "$WORK/open.db" "${TLS[@]}"
  # Said on purpose, it serves, and the log warns.
  "$SERVER" --root "$WORK/root" --listen 0.0.0.0:0 --db "$WORK/open.db" "${TLS[@]}" --no-token 2>"$WORK/err" &
  PID=$!
  for _ in $(seq 1 100); do grep -q "(no token)" "$WORK/err" && break; sleep 0.05; done
  grep -q "warning: serving 0.0.0.0 without a token" "$WORK/err" || fail "--no-token: $(cat "$WORK/err")"
  kill -TERM "$PID"; wait "$PID" || fail "--no-token server's exit code"
  PID=""
fi
TOKEN="cli-token-$$-0123456789"
OBL_API_TOKEN="$TOKEN" "$SERVER" --root "$WORK/root" --listen 127.0.0.1:0 --db "$WORK/obl.db" 2>"$WORK/err" &
PID=$!
URL=""
for _ in $(seq 1 100); do
  URL="$(grep -o 'http://127\.0\.0\.1:[0-9]*' "$WORK/err" | head -1 || true)"
  [ -n "$URL" ] && break
  sleep 0.05
done
[ -n "$URL" ] || fail "server did not report its address"

# A second server on the same port is refused, never sharing it.
set +e
"$SERVER" --root "$WORK/root" --listen "${URL#http://}" --db "$WORK/second.db" 2>"$WORK/err2"; code=$?
set -e
[ "$code" -eq 1 ] || fail "second server on a port in use should exit 1, got $code"
grep -q "address in use" "$WORK/err2" || fail "second server: $(cat "$WORK/err2")"

code="$(curl -s -o /dev/null -w '%{http_code}' "$URL/api/manifest?experience=oefen")"
[ "$code" = 401 ] || fail "manifest without token: $code"
body="$(curl -s -H "Authorization: Bearer $TOKEN" "$URL/api/manifest?experience=oefen")"
echo "$body" | grep -q '"sha256":"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"' || fail "manifest: $body"
code="$(curl -s -o /dev/null -w '%{http_code}' -H "Authorization: Bearer $TOKEN" -H 'X-Device-Id: hs-07' \
  -H 'Content-Type: application/json' \
  --data '{"deviceId":"hs-07","experience":"oefen","slot":1,"event":"done","bytes":3,"durationMs":42,"error":""}' \
  "$URL/api/report")"
[ "$code" = 204 ] || fail "report: $code"

kill -TERM "$PID"
for _ in $(seq 1 100); do
  kill -0 "$PID" 2>/dev/null || break
  sleep 0.05
done
if kill -0 "$PID" 2>/dev/null; then fail "still running after SIGTERM"; fi
wait "$PID" || fail "exit code after SIGTERM"
PID=""
grep -q "stopped" "$WORK/err" || fail "no clean stop in the log"
if grep -q "$TOKEN" "$WORK/err"; then fail "token in the log"; fi

table="$("$SERVER" reports --db "$WORK/obl.db")"
echo "$table" | head -1 | grep -q '^DEVICE  EXPERIENCE  SLOT  EVENT' || fail "table header: $table"
echo "$table" | grep -q '^hs-07  *oefen  *1  *done  *3  *42' || fail "table row: $table"
"$SERVER" name hs-07 "Brille 7" --db "$WORK/obl.db" | grep -q "hs-07 is now named Brille 7" || fail "naming a device"
[ "$(sqlite3 -batch "$WORK/obl.db" "SELECT name FROM devices WHERE device_id = 'hs-07'")" = "Brille 7" ] ||
  fail "the name is not kept"
set +e
"$SERVER" name hs-07 2>"$WORK/err"; code=$?
set -e
[ "$code" -eq 2 ] || fail "name without a NAME should exit 2, got $code"
echo "cli-test: ok"
