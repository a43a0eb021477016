#!/usr/bin/env bash
# Whole-process benchmark of obl-server against nginx (sendfile on) at fleet
# scale, on loopback (not run by CI):
#   - one client fetching 1 GiB, and 16 parallel clients of 256 MiB each;
#   - fleets of 50, 100 and 200 real `obl sync` processes, each syncing an
#     experience of 5 files (for nginx the manifest still comes from
#     obl-server, whose --files-base-url points the files at nginx);
#   - the 65th-headset case: a manifest request while 500 slow readers
#     (curl --limit-rate 1M of the 1 GiB file) hold connections.
# Wall time, CPU seconds per GiB served (of the process serving the files)
# and peak RSS (VmHWM). Replaces the "Fleet" section of RESULTS.md.
#   bench/server/fleet.sh BUILD_DIR
set -euo pipefail

BUILD_DIR="${1:?usage: $0 BUILD_DIR}"
HERE="$(cd "$(dirname "$0")" && pwd)"
SERVER="$(cd "$BUILD_DIR" && pwd)/server/obl-server"
OBL="$(cd "$BUILD_DIR" && pwd)/app/obl"
[ -x "$SERVER" ] && [ -x "$OBL" ] || { echo "build obl and obl-server first" >&2; exit 1; }
for tool in curl nginx python3 bc; do
  command -v "$tool" >/dev/null || { echo "$tool missing" >&2; exit 1; }
done
ulimit -n "$(ulimit -Hn)"

WORK="$(mktemp -d /tmp/obl-fleet-XXXXXX)"
chmod 755 "$WORK"
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
wait_for() {
  for _ in $(seq 1 200); do curl -s -o /dev/null "$1" && return 0; sleep 0.05; done
  echo "nothing answers at $1" >&2; exit 1
}
now() { date +%s.%N; }
# CPU seconds (user + system, 100 ticks/s) and peak RSS of a process, or of
# every nginx worker together when given "nginx".
pids_of() { if [ "$1" = nginx ]; then pgrep -P "$(cat "$WORK/nginx/nginx.pid")"; else echo "$1"; fi; }
cpu_s() { local p; for p in $(pids_of "$1"); do cat "/proc/$p/stat"; done | awk '{t += $14 + $15} END {printf "%.2f", t / 100}'; }
rss_mib() { local p; for p in $(pids_of "$1"); do cat "/proc/$p/status"; done | awk '/VmHWM/ {t += $2} END {printf "%.0f", t / 1024}'; }
GIB=1073741824

mkdir -p "$WORK/root/big" "$WORK/root/fleet"
head -c "$GIB" /dev/urandom > "$WORK/root/big/big.mp4"
for i in 1 2 3 4 5; do head -c $((4 * 1024 * 1024)) /dev/urandom > "$WORK/root/fleet/stufe-0$i.mp4"; done
cat "$WORK/root/big/big.mp4" "$WORK/root/fleet/"* > /dev/null

SERVER_PORT="$(free_port)"
NGINX_PORT="$(free_port)"
MANIFEST_PORT="$(free_port)"
"$SERVER" --root "$WORK/root" --listen "127.0.0.1:$SERVER_PORT" --db "$WORK/a.db" 2>"$WORK/server.log" &
OBL_PID=$!
PIDS+=("$OBL_PID")
# The manifests for the nginx runs: file URLs point at nginx.
"$SERVER" --root "$WORK/root" --listen "127.0.0.1:$MANIFEST_PORT" --db "$WORK/b.db" \
  --files-base-url "http://127.0.0.1:$NGINX_PORT" 2>"$WORK/manifest.log" &
PIDS+=($!)
mkdir -p "$WORK/nginx"
# As many nginx workers as obl-server has connection threads.
WORKERS="$(( $(nproc) < 8 ? $(nproc) : 8 ))"
WORKERS="$(( WORKERS < 2 ? 2 : WORKERS ))"
USER_LINE=""
[ "$(id -u)" -eq 0 ] && USER_LINE="user root;"
cat > "$WORK/nginx/nginx.conf" <<CONF
worker_processes $WORKERS;
daemon off;
$USER_LINE
pid $WORK/nginx/nginx.pid;
error_log $WORK/nginx/error.log;
worker_rlimit_nofile 8192;
events { worker_connections 4096; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  keepalive_timeout 5;
  client_body_temp_path $WORK/nginx/body;
  proxy_temp_path $WORK/nginx/proxy;
  fastcgi_temp_path $WORK/nginx/fastcgi;
  uwsgi_temp_path $WORK/nginx/uwsgi;
  scgi_temp_path $WORK/nginx/scgi;
  server { listen 127.0.0.1:$NGINX_PORT backlog=1024; root $WORK/root; }
}
CONF
nginx -p "$WORK/nginx" -c "$WORK/nginx/nginx.conf" -e "$WORK/nginx/error.log" &
PIDS+=($!)
wait_for "http://127.0.0.1:$SERVER_PORT/api/manifest?experience=fleet"
wait_for "http://127.0.0.1:$MANIFEST_PORT/api/manifest?experience=fleet"
wait_for "http://127.0.0.1:$NGINX_PORT/fleet/stufe-01.mp4"
NGINX_WORKER=nginx
for _ in $(seq 1 600); do grep -q "digests of fleet" "$WORK/server.log" && grep -q "digests of fleet" "$WORK/manifest.log" && break; sleep 0.1; done

ROWS=()
# measure NAME BYTES PID COMMAND...: one row of wall time, CPU per GiB of PID.
measure() {
  local name="$1" bytes="$2" pid="$3" t0 t1 c0 c1 wall cpu
  shift 3
  c0="$(cpu_s "$pid")"; t0="$(now)"
  "$@"
  t1="$(now)"; c1="$(cpu_s "$pid")"
  wall="$(echo "$t1 - $t0" | bc -l)"
  cpu="$(echo "($c1 - $c0) * $GIB / $bytes" | bc -l)"
  printf -v row '%.2f|%.2f' "$wall" "$cpu"
  ROWS+=("$name|$row")
  echo "$name: wall ${wall}s, cpu $(printf '%.2f' "$cpu") s/GiB"
}

one_client() { curl -s -o /dev/null "$1/big/big.mp4"; }
parallel_clients() {
  local i pids=()
  for i in $(seq 1 16); do curl -s -o /dev/null -r 0-268435455 "$1/big/big.mp4" & pids+=($!); done
  wait "${pids[@]}"
}
fleet() { # BASE_URL COUNT
  local i pids=() failed=0
  rm -rf "$WORK/data"
  for i in $(seq 1 "$2"); do
    "$OBL" sync --experience fleet --base-url "$1" --data-dir "$WORK/data/$i" >/dev/null 2>"$WORK/sync-$i.err" &
    pids+=($!)
  done
  for i in "${pids[@]}"; do wait "$i" || failed=$((failed + 1)); done
  [ "$failed" -eq 0 ] || echo "  $failed of $2 syncs failed" >&2
}

OBL_URL="http://127.0.0.1:$SERVER_PORT"
NGINX_URL="http://127.0.0.1:$NGINX_PORT"
MANIFEST_URL="http://127.0.0.1:$MANIFEST_PORT"
measure "obl-server: 1 client, 1 GiB" "$GIB" "$OBL_PID" one_client "$OBL_URL/files"
measure "nginx: 1 client, 1 GiB" "$GIB" "$NGINX_WORKER" one_client "$NGINX_URL"
measure "obl-server: 16 clients, 256 MiB each" $((16 * 268435456)) "$OBL_PID" parallel_clients "$OBL_URL/files"
measure "nginx: 16 clients, 256 MiB each" $((16 * 268435456)) "$NGINX_WORKER" parallel_clients "$NGINX_URL"
for n in 50 100 200; do
  bytes=$((n * 5 * 4 * 1048576))
  measure "obl-server: fleet of $n obl sync" "$bytes" "$OBL_PID" fleet "$OBL_URL" "$n"
  measure "nginx: fleet of $n obl sync" "$bytes" "$NGINX_WORKER" fleet "$MANIFEST_URL" "$n"
done
OBL_RSS="$(rss_mib "$OBL_PID")"
NGINX_RSS="$(rss_mib "$NGINX_WORKER")"

echo "== 500 slow readers"
SLOW=()
for i in $(seq 1 500); do
  curl -s -o /dev/null --limit-rate 1M "$OBL_URL/files/big/big.mp4" &
  SLOW+=($!)
done
sleep 3
MANIFEST_S="$(curl -s -o /dev/null -m 30 -w '%{time_total}' "$OBL_URL/api/manifest?experience=fleet" || echo timeout)"
SLOW_RSS_NOW="$(awk '/VmRSS/ {printf "%.0f", $2 / 1024}' "/proc/$OBL_PID/status")"
CONNECTIONS="$(ls /proc/"$OBL_PID"/fd | wc -l)"
kill "${SLOW[@]}" 2>/dev/null || true
wait "${SLOW[@]}" 2>/dev/null || true

table() {
  local row name wall cpu
  for row in "${ROWS[@]}"; do
    IFS='|' read -r name wall cpu <<< "$row"
    echo "| $name | $wall | $cpu |"
  done
}
SECTION="$(cat <<MD
## Fleet and connections

Recorded by \`bench/server/fleet.sh\` on $(date -u +%Y-%m-%d), $(nproc) cores, loopback,
files in the page cache, $(nginx -v 2>&1 | sed 's/^nginx version: //') with sendfile and $WORKERS workers
(obl-server: as many connection threads).
One run each, on a machine shared with other work (load average at the end:
$(cut -d' ' -f1-3 /proc/loadavg)); expect some noise. CPU is that of the process
serving the files (for nginx all its workers; its manifests and reports went
to a second obl-server, so obl-server's fleet CPU also covers those). Fleet members sync 5 files of 4 MiB each into their own data folder.

| Run | wall s | CPU s per GiB |
|---|---|---|
$(table)

Peak RSS (VmHWM) after all runs: obl-server $OBL_RSS MiB, nginx workers together $NGINX_RSS MiB.

The 65th headset: with 500 slow readers (curl --limit-rate 1M of the 1 GiB file)
holding connections ($CONNECTIONS descriptors open in obl-server, RSS then $SLOW_RSS_NOW MiB),
a manifest request was answered in $MANIFEST_S s.
MD
)"
if grep -q '^## Fleet and connections' "$HERE/RESULTS.md"; then
  sed -i '/^## Fleet and connections/,$d' "$HERE/RESULTS.md"
fi
printf '\n%s\n' "$SECTION" >> "$HERE/RESULTS.md"
echo "$SECTION"
