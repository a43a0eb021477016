#!/usr/bin/env bash
# The status page over a long report history (not run by CI): ROWS reports
# (default one million) of 200 headsets × 14 slots in a SQLite database,
# then the median time of 7 requests of /status and /api/status, with the
# load average. Prints one Markdown line per page.
#   bench/server/status.sh BUILD_DIR [ROWS]
set -euo pipefail
BUILD_DIR="${1:?usage: $0 BUILD_DIR [ROWS]}"
ROWS="${2:-1000000}"
SERVER="$(cd "$BUILD_DIR" && pwd)/server/obl-server"
for tool in curl sqlite3 python3; do command -v "$tool" >/dev/null || { echo "$tool missing" >&2; exit 1; }; done
WORK="$(mktemp -d /tmp/obl-status-XXXXXX)"
PID=""
cleanup() { [ -n "$PID" ] && kill "$PID" 2>/dev/null; wait 2>/dev/null || true; rm -rf "$WORK"; }
trap cleanup EXIT

mkdir -p "$WORK/root/oefen" "$WORK/root/schule"
for i in 1 2 3 4 5; do head -c 1000 /dev/urandom > "$WORK/root/oefen/stufe-0$i.mp4"; done
for i in 1 2 3 4 5 6 7 8 9; do head -c 1000 /dev/urandom > "$WORK/root/schule/schule-0$i.mp4"; done
PORT="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')"
# The first start makes the schema; the history goes in while no server runs.
"$SERVER" --root "$WORK/root" --listen "127.0.0.1:$PORT" --db "$WORK/obl.db" 2>"$WORK/server.log" &
PID=$!
for _ in $(seq 1 100); do grep -q "digests of schule" "$WORK/server.log" && break; sleep 0.1; done
kill "$PID"; wait "$PID" || true; PID=""
t0="$(date +%s.%N)"
sqlite3 -batch "$WORK/obl.db" <<SQL
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < $ROWS)
INSERT INTO reports (received_at, header_device_id, device_id, experience, slot, event, bytes, duration_ms, error)
SELECT strftime('%Y-%m-%dT%H:%M:%S.000Z', 'now', '-' || ($ROWS - i) || ' seconds'), 'hs-' || (i % 200),
       'hs-' || (i % 200), CASE WHEN (i / 200) % 14 < 5 THEN 'oefen' ELSE 'schule' END,
       CASE WHEN (i / 200) % 14 < 5 THEN (i / 200) % 14 + 1 ELSE (i / 200) % 14 - 4 END,
       CASE WHEN i % 97 = 0 THEN 'failed' ELSE 'done' END, 1000, 800,
       CASE WHEN i % 97 = 0 THEN 'Download fehlgeschlagen nach 4 Versuchen: HTTP 404' ELSE '' END
FROM n;
DELETE FROM latest_reports;
SQL
echo "history of $ROWS reports written in $(echo "$(date +%s.%N) - $t0" | bc -l | cut -c1-5) s" >&2
"$SERVER" --root "$WORK/root" --listen "127.0.0.1:$PORT" --db "$WORK/obl.db" 2>"$WORK/server.log" &
PID=$!
for _ in $(seq 1 600); do grep -q "digests of schule" "$WORK/server.log" && break; sleep 0.1; done
load0="$(cut -d' ' -f1 /proc/loadavg)"
for page in /status /api/status; do
  for _ in 1 2 3 4 5 6 7; do
    curl -sf -o /dev/null -w '%{time_total}\n' "http://127.0.0.1:$PORT$page"
  done | sort -g | sed -n 4p | awk -v p="$page" -v r="$ROWS" -v l="$load0 → $(cut -d' ' -f1 /proc/loadavg)" \
    '{printf "| %s | %d report rows | %.1f ms | load %s |\n", p, r, $1 * 1000, l}'
done
