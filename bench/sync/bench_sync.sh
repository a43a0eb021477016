#!/usr/bin/env bash
# Sync of large files from a loopback obl-server, against the same bytes
# fetched with curl and hashed with `openssl dgst -sha256` one after the
# other; peak resident memory of `obl sync` for a small and a large file;
# the main thread's per-frame work while transferring and verifying.
#
#   bench/sync/bench_sync.sh [BUILD_DIR] [LARGE_MIB] [SMALL_MIB]
#
# Needs curl, openssl, python3 and GNU time (/usr/bin/time). Writes into a
# temporary folder that it removes at the end. Not run by CI.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD="${1:-build}"
LARGE_MIB="${2:-1024}"
SMALL_MIB="${3:-10}"
OBL="$BUILD/app/obl"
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
head -c "$((LARGE_MIB * 1048576))" /dev/urandom > "$WORK/content/gross/video.mp4"
head -c "$((SMALL_MIB * 1048576))" /dev/urandom > "$WORK/content/klein/video.mp4"
"$SERVER" --root "$WORK/content" --listen "127.0.0.1:$PORT" 2> "$WORK/server.log" &
SERVER_PID=$!
for _ in $(seq 100); do curl -fs "$BASE/api/manifest?experience=klein" >/dev/null && break; sleep 0.1; done

# The manifest's digest is computed once by the server and cached; ask once
# before timing so that neither side pays for it.
curl -fs "$BASE/api/manifest?experience=gross" > "$WORK/manifest.json"
URL="$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["slots"][0]["url"])' "$WORK/manifest.json")"

# Seconds from start until a line equal to $1 shows on the command's stdout.
time_until_line() {
  local line="$1"; shift
  python3 - "$line" "$@" <<'PY'
import subprocess, sys, time
want, cmd = sys.argv[1], sys.argv[2:]
start = time.monotonic()
p = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
seen = None
for out in p.stdout:
    if seen is None and out.rstrip("\n") == want:
        seen = time.monotonic() - start
p.wait()
print(f"{seen:.3f}" if seen is not None else "nan")
PY
}

baseline() {
  python3 - "$URL" "$WORK/curl.mp4" <<'PY'
import subprocess, sys, time
url, out = sys.argv[1], sys.argv[2]
start = time.monotonic()
subprocess.run(["curl", "-fs", "-o", out, url], check=True)
subprocess.run(["openssl", "dgst", "-sha256", out], check=True, stdout=subprocess.DEVNULL)
print(f"{time.monotonic() - start:.3f}")
PY
  rm -f "$WORK/curl.mp4"
}

echo "large file: $LARGE_MIB MiB, small file: $SMALL_MIB MiB"
for run in 1 2 3; do
  rm -rf "$WORK/data"
  b="$(baseline)"
  s="$(time_until_line "Alle Videos geladen!" "$OBL" sync --experience gross --base-url "$BASE" --data-dir "$WORK/data")"
  python3 -c "import sys; b,s=float(sys.argv[1]),float(sys.argv[2]); print(f'run $run: curl+openssl {b:.2f} s, obl sync {s:.2f} s, ratio {s/b:.2f}')" "$b" "$s"
done

peak_kib() {
  rm -rf "$WORK/data"
  /usr/bin/time -f "%M" -o "$WORK/time.txt" "$OBL" sync --experience "$1" --base-url "$BASE" --data-dir "$WORK/data" >/dev/null 2>&1
  cat "$WORK/time.txt"
}
small="$(peak_kib klein)"
large="$(peak_kib gross)"
echo "peak RSS: ${small} KiB for $SMALL_MIB MiB, ${large} KiB for $LARGE_MIB MiB (difference $((large - small)) KiB)"

rm -rf "$WORK/data"
"$OBL" sync --experience gross --base-url "$BASE" --data-dir "$WORK/data" --frame-stats 2>&1 >/dev/null | grep "frame work"
