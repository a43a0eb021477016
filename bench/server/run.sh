#!/usr/bin/env bash
# Whole-process benchmark of obl-server on loopback (not run by CI):
#   - throughput serving a 1 GiB file to curl, against nginx serving the same
#     file (sendfile on), median of several runs each;
#   - obl-server's peak memory after serving 64 MiB and after 1 GiB;
#   - first manifest request over new files (hashing) against
#     `openssl dgst -sha256`, and the latency of later manifest requests.
#   bench/server/run.sh BUILD_DIR [RUNS]
# Writes bench/server/RESULTS.md. Needs curl, nginx and openssl; builds nothing.
set -euo pipefail

BUILD_DIR="${1:?usage: $0 BUILD_DIR [RUNS]}"
RUNS="${2:-5}"
HERE="$(cd "$(dirname "$0")" && pwd)"
SERVER="$(cd "$BUILD_DIR" && pwd)/server/obl-server"
[ -x "$SERVER" ] || { echo "no $SERVER; build first" >&2; exit 1; }
for tool in curl nginx openssl; do
  command -v "$tool" >/dev/null || { echo "$tool missing" >&2; exit 1; }
done

WORK="$(mktemp -d /tmp/obl-bench-XXXXXX)"
chmod 755 "$WORK"
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

wait_for() {
  for _ in $(seq 1 100); do
    curl -s -o /dev/null "$1" && return 0
    sleep 0.05
  done
  echo "server at $1 did not come up" >&2
  exit 1
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# Content: one 1 GiB and one 64 MiB file of random bytes (incompressible),
# read once so every run starts from the page cache.
mkdir -p "$WORK/root/big" "$WORK/root/small" "$WORK/root/hash"
head -c $((1024 * 1024 * 1024)) /dev/urandom > "$WORK/root/big/big.mp4"
head -c $((64 * 1024 * 1024)) /dev/urandom > "$WORK/root/small/small.mp4"
cat "$WORK/root/big/big.mp4" "$WORK/root/small/small.mp4" > /dev/null

SERVER_RUN=0
start_server() { # DB -> sets SERVER_PID, SERVER_URL; returns once the start-up digests are done
  local port log
  port="$(free_port)"
  SERVER_RUN=$((SERVER_RUN + 1))
  log="$WORK/server-$SERVER_RUN.log"
  "$SERVER" --root "$WORK/root" --listen "127.0.0.1:$port" --db "$1" 2>"$log" &
  SERVER_PID=$!
  PIDS+=("$SERVER_PID")
  SERVER_URL="http://127.0.0.1:$port"
  wait_for "$SERVER_URL/api/manifest?experience=small"
  for _ in $(seq 1 600); do
    grep -q "digests of small" "$log" && return 0
    sleep 0.05
  done
  echo "start-up digests did not finish" >&2
  exit 1
}

stop_server() { kill "$SERVER_PID"; wait "$SERVER_PID" 2>/dev/null || true; }

speed_runs() { # URL -> median bytes/s over RUNS
  for _ in $(seq 1 "$RUNS"); do
    curl -s -o /dev/null -w '%{speed_download}\n' "$1"
  done | median
}

peak_rss_kib() { awk '/VmHWM/ {print $2}' "/proc/$1/status"; }

echo "== throughput: obl-server"
start_server "$WORK/a.db"
OBL_SPEED="$(speed_runs "$SERVER_URL/files/big/big.mp4")"
stop_server

echo "== throughput: nginx"
NGINX_PORT="$(free_port)"
mkdir -p "$WORK/nginx"
USER_LINE=""
[ "$(id -u)" -eq 0 ] && USER_LINE="user root;"
cat > "$WORK/nginx/nginx.conf" <<CONF
worker_processes 1;
daemon off;
$USER_LINE
pid $WORK/nginx/nginx.pid;
error_log $WORK/nginx/error.log;
events { worker_connections 64; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  client_body_temp_path $WORK/nginx/body;
  proxy_temp_path $WORK/nginx/proxy;
  fastcgi_temp_path $WORK/nginx/fastcgi;
  uwsgi_temp_path $WORK/nginx/uwsgi;
  scgi_temp_path $WORK/nginx/scgi;
  server { listen 127.0.0.1:$NGINX_PORT; root $WORK/root; }
}
CONF
nginx -p "$WORK/nginx" -c "$WORK/nginx/nginx.conf" -e "$WORK/nginx/error.log" &
NGINX_PID=$!
PIDS+=("$NGINX_PID")
wait_for "http://127.0.0.1:$NGINX_PORT/small/small.mp4"
NGINX_SPEED="$(speed_runs "http://127.0.0.1:$NGINX_PORT/big/big.mp4")"
kill "$NGINX_PID"; wait "$NGINX_PID" 2>/dev/null || true

echo "== peak memory"
start_server "$WORK/b.db"
curl -s -o /dev/null "$SERVER_URL/files/small/small.mp4"
RSS_SMALL="$(peak_rss_kib "$SERVER_PID")"
stop_server
start_server "$WORK/c.db"
curl -s -o /dev/null "$SERVER_URL/files/big/big.mp4"
RSS_BIG="$(peak_rss_kib "$SERVER_PID")"
stop_server

echo "== hashing"
OPENSSL_TIMES=()
for _ in $(seq 1 "$RUNS"); do
  t0=$(date +%s.%N); openssl dgst -sha256 "$WORK/root/big/big.mp4" > /dev/null; t1=$(date +%s.%N)
  OPENSSL_TIMES+=("$(echo "$t1 - $t0" | bc -l)")
done
OPENSSL_S="$(printf '%s\n' "${OPENSSL_TIMES[@]}" | median)"
FIRST_TIMES=()
for run in $(seq 1 "$RUNS"); do
  start_server "$WORK/hash-$run.db"
  ln -f "$WORK/root/big/big.mp4" "$WORK/root/hash/video.mp4"
  FIRST_TIMES+=("$(curl -s -o /dev/null -w '%{time_total}' "$SERVER_URL/api/manifest?experience=hash")")
  LATER_TIMES=()
  for _ in $(seq 1 20); do
    LATER_TIMES+=("$(curl -s -o /dev/null -w '%{time_total}' "$SERVER_URL/api/manifest?experience=hash")")
  done
  stop_server
  rm -f "$WORK/root/hash/video.mp4"
done
FIRST_S="$(printf '%s\n' "${FIRST_TIMES[@]}" | median)"
LATER_S="$(printf '%s\n' "${LATER_TIMES[@]}" | median)"

GIB=1073741824
ratio() { echo "scale=1; 100 * $1 / $2" | bc -l; }
mbs() { echo "scale=0; $1 / 1048576" | bc -l; }
OBL_MBS="$(mbs "$OBL_SPEED")"
NGINX_MBS="$(mbs "$NGINX_SPEED")"
HASH_MBS="$(echo "scale=0; $GIB / $FIRST_S / 1048576" | bc -l)"
OPENSSL_MBS="$(echo "scale=0; $GIB / $OPENSSL_S / 1048576" | bc -l)"
LATER_MS="$(printf "%.2f" "$(echo "$LATER_S * 1000" | bc -l)")"

cat > "$HERE/RESULTS.md" <<MD
# obl-server benchmark results

Recorded by \`bench/server/run.sh\` on $(date -u +%Y-%m-%d), $(nproc) cores,
$(awk '/MemTotal/ {printf "%.0f GiB", $2 / 1048576}' /proc/meminfo) RAM, loopback, files in the page cache,
$(nginx -v 2>&1 | sed 's/^nginx version: //'), $(openssl version | cut -d' ' -f1-2), $(curl --version | head -1 | cut -d' ' -f1-2).
Median of $RUNS runs each; load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)
(other work on the machine lowers both columns, the zero-copy nginx less).

| Measurement | obl-server | reference | ratio | goal |
|---|---|---|---|---|
| 1 GiB to curl, MiB/s | $OBL_MBS | nginx (sendfile): $NGINX_MBS | $(ratio "$OBL_SPEED" "$NGINX_SPEED") % | ≥ 80 % |
| first manifest over a new 1 GiB file, MiB/s hashed | $HASH_MBS | openssl dgst -sha256: $OPENSSL_MBS | $(ratio "$OPENSSL_S" "$FIRST_S") % | ≥ 80 % |
| later manifest request, ms | $LATER_MS | | | milliseconds |

Peak memory (VmHWM) of obl-server: $RSS_SMALL KiB after serving 64 MiB,
$RSS_BIG KiB after serving 1 GiB (flat: one 1 MiB buffer per transfer).
MD
cat "$HERE/RESULTS.md"
