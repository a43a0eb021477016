#!/usr/bin/env bash
# One client against the fleet (not run by CI): HOLD (default 1,200) slow
# connections from 127.0.0.2, more than --max-connections, each sending a
# byte of its request headers now and then and reconnecting when cut, while
# HEADSETS (default 20) real `obl sync` processes from 127.0.0.1 sync an
# experience of 5 files of 1 MiB, each with its own device id. Prints how many
# syncs succeeded, how many of the hog's connections were open, and the
# manifest latency a headset saw (curl, 20 requests: median and slowest).
#   [SERVER_ARGS="--max-connections-per-address 2000"] bench/server/hostile.sh BUILD_DIR
set -euo pipefail
BUILD_DIR="${1:?usage: $0 BUILD_DIR}"
HOLD="${HOLD:-1200}"
HEADSETS="${HEADSETS:-20}"
SERVER="$(cd "$BUILD_DIR" && pwd)/server/obl-server"
[ -x "$OBL" ] || OBL="$(cd "$BUILD_DIR" && pwd)/hosts/desktop/obl"
for tool in curl python3; do command -v "$tool" >/dev/null || { echo "$tool missing" >&2; exit 1; }; done
ulimit -n "$(ulimit -Hn)"
WORK="$(mktemp -d /tmp/obl-hostile-XXXXXX)"
PIDS=()
cleanup() { for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; [ -n "${KEEP:-}" ] || rm -rf "$WORK"; }
trap cleanup EXIT

mkdir -p "$WORK/root/fleet"
for i in 1 2 3 4 5; do head -c 1048576 /dev/urandom > "$WORK/root/fleet/stufe-0$i.mp4"; done
PORT="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')"
export OBL_API_TOKEN="hostile-bench-$(head -c 8 /dev/urandom | od -An -tx1 | tr -d ' \n')"
# shellcheck disable=SC2086 # SERVER_ARGS: further options, e.g. a higher per-address limit
"$SERVER" --root "$WORK/root" --listen "127.0.0.1:$PORT" --db "$WORK/obl.db" ${SERVER_ARGS:-} 2>"$WORK/server.log" &
PIDS+=($!)
for _ in $(seq 1 100); do grep -q "digests of fleet" "$WORK/server.log" && break; sleep 0.1; done

# The hog: HOLD connections from 127.0.0.2, a header byte each second, a new
# connection for each one the server closes; how many are open goes to a file.
cat > "$WORK/hog.py" <<PY
import socket, time
port, hold = $PORT, $HOLD
def connect():
    s = socket.socket(); s.setblocking(False); s.bind(("127.0.0.2", 0))
    s.connect_ex(("127.0.0.1", port)); return s
socks = [connect() for _ in range(hold)]
time.sleep(0.5)
while True:
    alive = []
    for s in socks:
        try:
            try:
                if s.recv(1, socket.MSG_PEEK | socket.MSG_DONTWAIT) == b"":
                    raise OSError("closed")
            except BlockingIOError:
                pass
            s.send(b"G")
            alive.append(s)
        except OSError:
            s.close(); alive.append(connect())
    socks = alive
    open("$WORK/hog-open", "w").write(str(len(socks)))
    time.sleep(1)
PY
python3 "$WORK/hog.py" 2>"$WORK/hog.err" &
PIDS+=($!)
sleep 3
# A socket and a thread per connection the server holds.
OPEN="$(ls /proc/"${PIDS[0]}"/task | wc -l)"

pids=()
for i in $(seq 1 "$HEADSETS"); do
  OBL_DEVICE_ID="hostile-headset-$i" "$OBL" sync --experience fleet --base-url "http://127.0.0.1:$PORT" \
    --data-dir "$WORK/data/$i" >/dev/null 2>"$WORK/sync-$i.err" &
  pids+=($!)
done
for i in $(seq 1 20); do
  curl -s -o /dev/null -m 30 -w '%{http_code} %{time_total}\n' -H "Authorization: Bearer $OBL_API_TOKEN" \
    "http://127.0.0.1:$PORT/api/manifest?experience=fleet" >> "$WORK/manifests" || echo "000 30" >> "$WORK/manifests"
done
ok=0
for p in "${pids[@]}"; do wait "$p" && ok=$((ok + 1)); done
answered="$(grep -c '^200 ' "$WORK/manifests" || true)"
median="$(cut -d' ' -f2 "$WORK/manifests" | sort -g | sed -n 10p)"
slowest="$(cut -d' ' -f2 "$WORK/manifests" | sort -g | tail -n 1)"
echo "| $HOLD slow connections from 127.0.0.2 | $ok of $HEADSETS syncs from 127.0.0.1 | $answered of 20 manifests, median $(echo "$median * 1000" | bc -l | cut -c1-5) ms, slowest $(echo "$slowest * 1000" | bc -l | cut -c1-5) ms | $OPEN threads in obl-server | load $(cut -d' ' -f1 /proc/loadavg) |"
