#!/usr/bin/env bash
# Sync of large files from a loopback obl-server, against the same bytes
# fetched with curl and hashed with `openssl dgst -sha256` one after the
# other; peak resident memory of `obl sync` for a small and a large file;
# the main thread's per-frame work while transferring and verifying.
#
#   bench/sync/bench_sync.sh [BUILD_DIR] [FILES] [FILE_MIB] [SMALL_MIB] [PAIRS]
#
# The large experience holds FILES random files of FILE_MIB each (default
# 2 × 256 MiB). PAIRS times (default 5) the baseline and `obl sync` run one
# after the other, the order alternating from pair to pair; the median of the
# pairs' ratios is the figure. Needs curl, openssl, python3 and GNU time
# (/usr/bin/time). Writes into a temporary folder that it removes at the end.
# Not run by CI.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD="${1:-build}"
FILES="${2:-2}"
FILE_MIB="${3:-256}"
SMALL_MIB="${4:-10}"
PAIRS="${5:-5}"
OBL="$BUILD/hosts/desktop/obl"
SERVER="$BUILD/server/obl-server"
for f in "$OBL" "$SERVER" /usr/bin/time; do
  [[ -x "$f" ]] || { echo "missing $f (build first: scripts/build.sh $BUILD)" >&2; exit 2; }
done

WORK="$(mktemp -d)"
SERVER_PID=""
cleanup() {
  [[ -n "$SERVER_PID" ]] && kill "$SERVER_PID" 2>/dev/null && wait "$SERVER_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

PORT="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')"
BASE="http://127.0.0.1:$PORT"
mkdir -p "$WORK/content/gross" "$WORK/content/klein"
for ((i = 1; i <= FILES; i++)); do
  head -c "$((FILE_MIB * 1048576))" /dev/urandom > "$WORK/content/gross/video$i.mp4"
done
head -c "$((SMALL_MIB * 1048576))" /dev/urandom > "$WORK/content/klein/video.mp4"
"$SERVER" --root "$WORK/content" --listen "127.0.0.1:$PORT" 2> "$WORK/server.log" &
SERVER_PID=$!
for _ in $(seq 100); do curl -fs "$BASE/api/manifest?experience=klein" >/dev/null && break; sleep 0.1; done

# The manifest's digests are computed once by the server and cached; ask once
# before timing so that neither side pays for them.
curl -fs "$BASE/api/manifest?experience=gross" > "$WORK/manifest.json"
mapfile -t URLS < <(python3 -c 'import json,sys; [print(s["url"]) for s in json.load(open(sys.argv[1]))["slots"]]' "$WORK/manifest.json")

# Seconds from start until a line equal to $1 shows on the command's stdout.
time_until_line() { python3 bench/sync/time-until-line.py "$@"; }

# curl fetches every file, then openssl hashes every file: one after the other.
baseline() {
  python3 - "$WORK" "${URLS[@]}" <<'PY'
import subprocess, sys, time
work, urls = sys.argv[1], sys.argv[2:]
outs = [f"{work}/curl{i}.mp4" for i in range(len(urls))]
start = time.monotonic()
for url, out in zip(urls, outs):
    subprocess.run(["curl", "-fs", "-o", out, url], check=True)
for out in outs:
    subprocess.run(["openssl", "dgst", "-sha256", out], check=True, stdout=subprocess.DEVNULL)
print(f"{time.monotonic() - start:.3f}")
PY
  rm -f "$WORK"/curl*.mp4
}

sync_once() {
  rm -rf "$WORK/data"
  time_until_line "Alle Videos geladen!" "$OBL" sync --experience gross --base-url "$BASE" --data-dir "$WORK/data"
}

echo "large experience: $FILES × $FILE_MIB MiB, small file: $SMALL_MIB MiB, $PAIRS pairs"
ratios=()
for ((run = 1; run <= PAIRS; run++)); do
  if ((run % 2)); then
    b="$(baseline)"; s="$(sync_once)"
  else
    s="$(sync_once)"; b="$(baseline)"
  fi
  r="$(python3 -c "import sys; print(f'{float(sys.argv[2])/float(sys.argv[1]):.3f}')" "$b" "$s")"
  ratios+=("$r")
  echo "pair $run: curl+openssl $b s, obl sync $s s, ratio $r"
done
python3 -c "import statistics,sys; print(f'median ratio {statistics.median(map(float, sys.argv[1:])):.3f}')" "${ratios[@]}"

peak_kib() {
  rm -rf "$WORK/data"
  /usr/bin/time -f "%M" -o "$WORK/time.txt" "$OBL" sync --experience "$1" --base-url "$BASE" --data-dir "$WORK/data" >/dev/null 2>&1
  cat "$WORK/time.txt"
}
small="$(peak_kib klein)"
large="$(peak_kib gross)"
echo "peak RSS: ${small} KiB for $SMALL_MIB MiB, ${large} KiB for $FILES × $FILE_MIB MiB (difference $((large - small)) KiB)"

rm -rf "$WORK/data"
"$OBL" sync --experience gross --base-url "$BASE" --data-dir "$WORK/data" --frame-stats 2>&1 >/dev/null | grep "frame work"
