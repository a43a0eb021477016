#!/usr/bin/env bash
# Whole-process benchmark of obl-server against nginx (sendfile on) at fleet
# scale, on loopback (not run by CI):
#   - one client fetching 1 GiB, and 16 parallel clients of 256 MiB each;
#   - fleets of 50, 100 and 200 real `obl sync` processes, each with a device
#     id of its own (OBL_DEVICE_ID) so the reports fill the store as a real
#     fleet's do, each syncing an
#     experience of 5 files of FLEET_FILE_MIB (default 20) MiB (for nginx the
#     manifests and reports go to a second obl-server, whose --files-base-url
#     points the files at nginx; its CPU counts on nginx's side);
#   - the 65th-headset case: a manifest request while 500 slow readers
#     (curl --limit-rate 1M of the 1 GiB file) hold connections.
# Each case runs REPEAT (default 3) times, obl-server and nginx alternating;
# the medians of wall time and CPU seconds per GiB served count, with the
# load average before and after. A sync that fails ends the bench with its
# log. The section goes to stdout and, when given, replaces the "Fleet"
# section of OUT (e.g. bench/server/RESULTS.md); nothing else is written
# outside a temporary folder.
#   bench/server/fleet.sh BUILD_DIR [OUT]
set -euo pipefail

BUILD_DIR="${1:?usage: $0 BUILD_DIR [OUT]}"
OUT="${2:-}"
REPEAT="${REPEAT:-3}"
FLEET_FILE_MIB="${FLEET_FILE_MIB:-20}"
SERVER="$(cd "$BUILD_DIR" && pwd)/server/obl-server"
OBL="$(cd "$BUILD_DIR" && pwd)/hosts/desktop/obl"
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
pids_of() { if [ "$1" = nginx ]; then pgrep -P "$(cat "$WORK/nginx/nginx.pid")"; echo "$MANIFEST_PID"; else echo "$1"; fi; }
cpu_s() { local p; for p in $(pids_of "$1"); do cat "/proc/$p/stat"; done | awk '{t += $14 + $15} END {printf "%.2f", t / 100}'; }
rss_mib() { local p; for p in $(pids_of "$1"); do cat "/proc/$p/status"; done | awk '/VmHWM/ {t += $2} END {printf "%.0f", t / 1024}'; }
GIB=1073741824

mkdir -p "$WORK/root/big" "$WORK/root/fleet"
head -c "$GIB" /dev/urandom > "$WORK/root/big/big.mp4"
for i in 1 2 3 4 5; do head -c $((FLEET_FILE_MIB * 1024 * 1024)) /dev/urandom > "$WORK/root/fleet/stufe-0$i.mp4"; done
cat "$WORK/root/big/big.mp4" "$WORK/root/fleet/"* > /dev/null

SERVER_PORT="$(free_port)"
NGINX_PORT="$(free_port)"
MANIFEST_PORT="$(free_port)"
# Every simulated headset shares 127.0.0.1, where a real fleet has an address
# (or a school's NAT) per group: the per-address limit is the only one raised.
LIMITS=(--max-connections-per-address 1000)
"$SERVER" --root "$WORK/root" --listen "127.0.0.1:$SERVER_PORT" --db "$WORK/a.db" "${LIMITS[@]}" 2>"$WORK/server.log" &
OBL_PID=$!
PIDS+=("$OBL_PID")
# The manifests for the nginx runs: file URLs point at nginx.
"$SERVER" --root "$WORK/root" --listen "127.0.0.1:$MANIFEST_PORT" --db "$WORK/b.db" \
  --files-base-url "http://127.0.0.1:$NGINX_PORT" "${LIMITS[@]}" 2>"$WORK/manifest.log" &
MANIFEST_PID=$!
PIDS+=("$MANIFEST_PID")
mkdir -p "$WORK/nginx"
# A worker per core, at most 8 (obl-server runs a thread per connection).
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
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
load() { cut -d' ' -f1 /proc/loadavg; }
# once PID BYTES COMMAND...: "wall cpu_per_gib" of one run.
once() {
  local pid="$1" bytes="$2" t0 t1 c0 c1
  shift 2
  c0="$(cpu_s "$pid")"; t0="$(now)"
  "$@"
  t1="$(now)"; c1="$(cpu_s "$pid")"
  echo "$(echo "$t1 - $t0" | bc -l) $(echo "($c1 - $c0) * $GIB / $bytes" | bc -l)"
}
# compare NAME BYTES OBL_COMMAND... -- NGINX_COMMAND...: REPEAT alternating
# runs of each; one row of medians and their ratios.
compare() {
  local name="$1" bytes="$2" i load0 obl=() ngx=() ow oc nw nc
  shift 2
  local split
  for ((split = 1; split <= $#; split++)); do [ "${!split}" = "--" ] && break; done
  local obl_cmd=("${@:1:split-1}") ngx_cmd=("${@:split+1}")
  load0="$(load)"
  for ((i = 0; i < REPEAT; i++)); do
    obl+=("$(once "$OBL_PID" "$bytes" "${obl_cmd[@]}")")
    ngx+=("$(once nginx "$bytes" "${ngx_cmd[@]}")")
  done
  ow="$(printf '%s\n' "${obl[@]}" | cut -d' ' -f1 | median)"
  oc="$(printf '%s\n' "${obl[@]}" | cut -d' ' -f2 | median)"
  nw="$(printf '%s\n' "${ngx[@]}" | cut -d' ' -f1 | median)"
  nc="$(printf '%s\n' "${ngx[@]}" | cut -d' ' -f2 | median)"
  printf -v row '%s|%.2f|%.2f|%.2f|%.2f|%.2f|%.2f|%s → %s' "$name" "$ow" "$nw" "$(echo "$ow / $nw" | bc -l)" \
    "$oc" "$nc" "$(echo "$oc / $nc" | bc -l)" "$load0" "$(load)"
  ROWS+=("$row")
  echo "$row"
}

one_client() { curl -sf -o /dev/null "$1/big/big.mp4" || { echo "curl of $1 failed" >&2; exit 1; }; }
parallel_clients() {
  local i pids=()
  for i in $(seq 1 16); do curl -sf -o /dev/null -r 0-268435455 "$1/big/big.mp4" & pids+=($!); done
  for i in "${pids[@]}"; do wait "$i" || { echo "a parallel curl of $1 failed" >&2; exit 1; }; done
}
fleet() { # BASE_URL COUNT
  local i pids=() failed=()
  rm -rf "$WORK/data"
  for i in $(seq 1 "$2"); do
    OBL_DEVICE_ID="bench-headset-$i" "$OBL" sync --experience fleet --base-url "$1" --data-dir "$WORK/data/$i" >/dev/null 2>"$WORK/sync-$i.err" &
    pids+=($!)
  done
  for i in $(seq 1 "$2"); do wait "${pids[i - 1]}" || failed+=("$i"); done
  if [ "${#failed[@]}" -gt 0 ]; then
    echo "${#failed[@]} of $2 syncs against $1 failed; the first one's log:" >&2
    tail -n 20 "$WORK/sync-${failed[0]}.err" >&2
    exit 1
  fi
}

OBL_URL="http://127.0.0.1:$SERVER_PORT"
NGINX_URL="http://127.0.0.1:$NGINX_PORT"
MANIFEST_URL="http://127.0.0.1:$MANIFEST_PORT"
compare "1 client, 1 GiB" "$GIB" one_client "$OBL_URL/files" -- one_client "$NGINX_URL"
compare "16 clients, 256 MiB each" $((16 * 268435456)) parallel_clients "$OBL_URL/files" -- parallel_clients "$NGINX_URL"
for n in 50 100 200; do
  bytes=$((n * 5 * FLEET_FILE_MIB * 1048576))
  compare "fleet of $n obl sync" "$bytes" fleet "$OBL_URL" "$n" -- fleet "$MANIFEST_URL" "$n"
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
THREADS="$(ls /proc/"$OBL_PID"/task | wc -l)"
kill "${SLOW[@]}" 2>/dev/null || true
wait "${SLOW[@]}" 2>/dev/null || true

table() {
  local row
  for row in "${ROWS[@]}"; do echo "| ${row//|/ | } |"; done
}
SECTION="$(cat <<MD
## Fleet and connections

Recorded by \`bench/server/fleet.sh\` on $(date -u +%Y-%m-%d), $(nproc) cores, loopback,
files in the page cache, $(nginx -v 2>&1 | sed 's/^nginx version: //') with sendfile and $WORKERS workers
(obl-server: a thread per connection).
Medians of $REPEAT runs each, obl-server and nginx alternating, on a machine
shared with other work (load average, 1 min, before → after each case). CPU
is that of the processes answering: obl-server alone on its side; on nginx's
all its workers plus the second obl-server that answered the manifests and
reports. Fleet members sync 5 files of $FLEET_FILE_MIB MiB each into their own data folder.

| Case | obl-server wall s | nginx wall s | wall ratio | obl-server CPU s/GiB | nginx CPU s/GiB | CPU ratio | load |
|---|---|---|---|---|---|---|---|
$(table)

Peak RSS (VmHWM) after all runs: obl-server $OBL_RSS MiB, nginx workers and its manifest server together $NGINX_RSS MiB.

The 65th headset: with 500 slow readers (curl --limit-rate 1M of the 1 GiB file)
holding connections ($CONNECTIONS descriptors and $THREADS threads in obl-server, RSS then $SLOW_RSS_NOW MiB),
a manifest request was answered in $MANIFEST_S s.
MD
)"
echo "$SECTION"
if [ -n "$OUT" ]; then
  if grep -q '^## Fleet and connections' "$OUT" 2>/dev/null; then
    sed -i '/^## Fleet and connections/,$d' "$OUT"
  fi
  printf '\n%s\n' "$SECTION" >> "$OUT"
fi
