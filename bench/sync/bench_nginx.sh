#!/usr/bin/env bash
# `obl sync` of many small files and of a few large ones from nginx on
# loopback, against the same bytes fetched by one curl process (connection
# reused) and hashed by one `openssl dgst -sha256`. nginx serves the files,
# a static manifest per experience and answers every report with 204, so
# the figure is the client's alone.
#
#   bench/sync/bench_nginx.sh [BUILD_DIR] [PAIRS] [SLOW_FLUSH_MS]
#
# Experiences: "klein" with 200 files of 1 MiB, "gross" with 2 of 256 MiB.
# PAIRS times (default 5) per experience the baseline and `obl sync` run one
# after the other, the order alternating from pair to pair; the figure is the
# median of the pairs' ratios (obl sync / baseline), both timed to the
# process's end, as a user waits for them (obl sync must also have printed
# "Alle Videos geladen!"). With SLOW_FLUSH_MS, every fsync and fdatasync of
# obl sync takes that many milliseconds longer (an LD_PRELOAD shim,
# slow-flush.c, built with cc): a slow storage, whose flushes the run must
# keep off the next transfer's path. Needs nginx (nginx-light), curl,
# openssl, cc and python3. Writes into a temporary folder that it removes at
# the end. Not run by CI.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD="${1:-build}"
PAIRS="${2:-5}"
SLOW_FLUSH_MS="${3:-}"
OBL="$BUILD/hosts/desktop/obl"
NGINX="$(command -v nginx || echo /usr/sbin/nginx)"
for f in "$OBL" "$NGINX"; do
  [[ -x "$f" ]] || { echo "missing $f (build first; nginx comes with scripts/install-deps.sh)" >&2; exit 2; }
done

WORK="$(mktemp -d)"
# nginx's worker (run as root it becomes nobody) must read the files.
chmod 755 "$WORK"
NGINX_PID=""
cleanup() {
  [[ -n "$NGINX_PID" ]] && kill "$NGINX_PID" 2>/dev/null && wait "$NGINX_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

PORT="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')"
BASE="http://127.0.0.1:$PORT"
mkdir -p "$WORK/www/files/klein" "$WORK/www/files/gross" "$WORK/www/manifests" "$WORK/tmp"
for ((i = 1; i <= 200; i++)); do
  head -c 1048576 /dev/urandom > "$WORK/www/files/klein/video$i.mp4"
done
for ((i = 1; i <= 2; i++)); do
  head -c $((256 * 1048576)) /dev/urandom > "$WORK/www/files/gross/video$i.mp4"
done
# The manifests, digests included, are made before anything is timed.
python3 - "$WORK/www" "$BASE" <<'PY'
import hashlib, json, os, sys
www, base = sys.argv[1], sys.argv[2]
for exp in ("klein", "gross"):
    folder = os.path.join(www, "files", exp)
    names = sorted(os.listdir(folder), key=lambda n: int(n[5:-4]))
    slots = []
    for i, name in enumerate(names, 1):
        path = os.path.join(folder, name)
        h = hashlib.sha256()
        with open(path, "rb") as f:
            for chunk in iter(lambda: f.read(1 << 20), b""):
                h.update(chunk)
        slots.append({"slot": i, "label": name, "url": f"{base}/files/{exp}/{name}", "fileName": name,
                      "sizeBytes": os.path.getsize(path), "sha256": h.hexdigest()})
    with open(os.path.join(www, "manifests", exp + ".json"), "w") as out:
        json.dump({"slots": slots}, out)
PY
cat > "$WORK/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $WORK/nginx.pid;
error_log $WORK/nginx-error.log;
events { worker_connections 256; }
http {
  access_log off;
  sendfile on;
  keepalive_requests 100000;
  client_body_temp_path $WORK/tmp;
  proxy_temp_path $WORK/tmp;
  fastcgi_temp_path $WORK/tmp;
  uwsgi_temp_path $WORK/tmp;
  scgi_temp_path $WORK/tmp;
  server {
    listen 127.0.0.1:$PORT;
    root $WORK/www;
    location = /api/manifest { default_type application/json; try_files /manifests/\$arg_experience.json =404; }
    location = /api/report { return 204; }
    location /files/ { }
  }
}
CONF
"$NGINX" -c "$WORK/nginx.conf" -e "$WORK/nginx-error.log" &
NGINX_PID=$!
for _ in $(seq 100); do curl -fs "$BASE/api/manifest?experience=klein" >/dev/null && break; sleep 0.1; done
curl -fs -o /dev/null "$BASE/files/klein/video1.mp4" || { echo "nginx does not serve the files" >&2; cat "$WORK/nginx-error.log" >&2; exit 1; }

# Seconds from start to the command's end; "nan" unless the line $1 showed
# on its stdout.
time_to_end() { python3 bench/sync/time-until-line.py --to-end "$@"; }

PRELOAD=()
if [[ -n "$SLOW_FLUSH_MS" ]]; then
  cc -shared -fPIC -O2 -o "$WORK/slow-flush.so" bench/sync/slow-flush.c -ldl
  PRELOAD=(env "LD_PRELOAD=$WORK/slow-flush.so" "SLOW_FLUSH_MS=$SLOW_FLUSH_MS")
  echo "every fsync and fdatasync of obl sync $SLOW_FLUSH_MS ms slower"
fi

# One curl for every file of the experience (one connection), then one
# openssl for every file.
baseline() {
  python3 - "$WORK" "$1" <<'PY'
import json, subprocess, sys, time
work, exp = sys.argv[1], sys.argv[2]
slots = json.load(open(f"{work}/www/manifests/{exp}.json"))["slots"]
args, outs = ["curl", "-fs"], []
for i, s in enumerate(slots):
    out = f"{work}/curl{i}.bin"
    outs.append(out)
    args += ["-o", out, s["url"]]
start = time.monotonic()
if subprocess.run(args).returncode != 0 or subprocess.run(["openssl", "dgst", "-sha256"] + outs, stdout=subprocess.DEVNULL).returncode != 0:
    sys.exit("curl or openssl failed")
print(f"{time.monotonic() - start:.3f}")
PY
  rm -f "$WORK"/curl*.bin
}

sync_once() {
  rm -rf "$WORK/data"
  time_to_end "Alle Videos geladen!" ${PRELOAD[@]+"${PRELOAD[@]}"} "$OBL" sync --experience "$1" --base-url "$BASE" \
    --data-dir "$WORK/data"
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
for exp in klein gross; do
  ratios=()
  for ((run = 1; run <= PAIRS; run++)); do
    if ((run % 2)); then
      b="$(baseline "$exp")"; s="$(sync_once "$exp")"
    else
      s="$(sync_once "$exp")"; b="$(baseline "$exp")"
    fi
    r="$(python3 -c "import sys; print(f'{float(sys.argv[2])/float(sys.argv[1]):.3f}')" "$b" "$s")"
    ratios+=("$r")
    echo "$exp pair $run: curl+openssl $b s, obl sync $s s, ratio $r (load $(cut -d' ' -f1 /proc/loadavg))"
  done
  python3 -c "import statistics,sys; print(f'{sys.argv[1]}: median ratio {statistics.median(map(float, sys.argv[2:])):.3f}')" \
    "$exp" "${ratios[@]}"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
