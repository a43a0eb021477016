#!/usr/bin/env bash
# The status page's memory and time bound (not run by CI): DEVICES headsets
# (default 10,000) × 14 slots in the latest state of a SQLite database, one
# in twenty with a failed slot whose error is as long as the server takes
# (1024 bytes), then PARALLEL (default 8) /status and /api/status requests at
# once, ROUNDS (default 3) times. Prints the slowest request of each round
# and obl-server's peak RSS (VmHWM) after all of them, as Markdown lines.
#   bench/server/status-parallel.sh BUILD_DIR [DEVICES]
set -euo pipefail
BUILD_DIR="${1:?usage: $0 BUILD_DIR [DEVICES]}"
DEVICES="${2:-10000}"
PARALLEL="${PARALLEL:-8}"
ROUNDS="${ROUNDS:-3}"
SERVER="$(cd "$BUILD_DIR" && pwd)/server/obl-server"
for tool in curl sqlite3 python3; do command -v "$tool" >/dev/null || { echo "$tool missing" >&2; exit 1; }; done
WORK="$(mktemp -d /tmp/obl-status-parallel-XXXXXX)"
PID=""
cleanup() { [ -n "$PID" ] && kill "$PID" 2>/dev/null; wait 2>/dev/null || true; [ -n "${KEEP:-}" ] || rm -rf "$WORK"; }
trap cleanup EXIT

mkdir -p "$WORK/root/oefen" "$WORK/root/schule"
for i in 1 2 3 4 5; do head -c 1000 /dev/urandom > "$WORK/root/oefen/stufe-0$i.mp4"; done
for i in 1 2 3 4 5 6 7 8 9; do head -c 1000 /dev/urandom > "$WORK/root/schule/schule-0$i.mp4"; done
PORT="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')"
start() {
  "$SERVER" --root "$WORK/root" --listen "127.0.0.1:$PORT" --db "$WORK/obl.db" 2>"$WORK/server.log" &
  PID=$!
  for _ in $(seq 1 100); do grep -q "digests of schule" "$WORK/server.log" && break; sleep 0.1; done
}
# The first start makes the schema; the state goes in while no server runs.
start
kill "$PID"; wait "$PID" || true; PID=""
sqlite3 -batch "$WORK/obl.db" <<SQL
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < $DEVICES * 14)
INSERT INTO latest_reports (device_id, experience, slot, event, bytes, duration_ms, error, received_at)
SELECT printf('%032x', (i / 14) * 2654435761), CASE WHEN i % 14 < 5 THEN 'oefen' ELSE 'schule' END,
       CASE WHEN i % 14 < 5 THEN i % 14 + 1 ELSE i % 14 - 4 END,
       CASE WHEN (i / 14) % 20 = 0 AND i % 14 = 3 THEN 'failed' ELSE 'done' END, 1000, 800,
       CASE WHEN (i / 14) % 20 = 0 AND i % 14 = 3 THEN printf('%.1024c', 'x') ELSE '' END,
       strftime('%Y-%m-%dT%H:%M:%S.000Z', 'now')
FROM n;
SQL
start
load0="$(cut -d' ' -f1 /proc/loadavg)"
for page in /status /api/status; do
  for round in $(seq 1 "$ROUNDS"); do
    pids=()
    for i in $(seq 1 "$PARALLEL"); do
      curl -sf -o /dev/null -w '%{time_total}\n' "http://127.0.0.1:$PORT$page" > "$WORK/time-$i" &
      pids+=($!)
    done
    for pid in "${pids[@]}"; do wait "$pid"; done
    cat "$WORK"/time-* > "$WORK/times"
    sort -g "$WORK/times" | tail -n 1 | awk -v p="$page" -v r="$round" -v n="$PARALLEL" \
      '{printf "| %s | round %d | %d at once | slowest %.0f ms |\n", p, r, n, $1 * 1000}'
  done
done
echo "| peak RSS (VmHWM) | $(awk '/VmHWM/ {printf "%.0f MiB", $2 / 1024}' "/proc/$PID/status") | $DEVICES devices | load $load0 → $(cut -d' ' -f1 /proc/loadavg) |"
