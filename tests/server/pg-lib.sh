# PostgreSQL for the server's replica tests: a fresh cluster in a temporary
# folder on a free loopback port, run as an unprivileged user when the test
# runs as root (initdb refuses root), and servers over it. Source it, then
# call pg_init (exits 77 when the PostgreSQL server programs are missing) and
# pg_start. Every process started here is stopped at exit.
set -euo pipefail
SKIP=77
PIDS=()
AS=()

pg_init() {
  PGBIN="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)"
  if [ -z "$PGBIN" ] || [ ! -x "$PGBIN/initdb" ]; then
    echo "SKIP: PostgreSQL server programs not installed (scripts/install-deps.sh installs them)"
    exit "$SKIP"
  fi
  WORK="$(mktemp -d)"
  chmod 755 "$WORK"
  # The unprivileged user may not enter the caller's folder.
  cd "$WORK"
  if [ "$(id -u)" -eq 0 ]; then AS=(runuser -u nobody --); fi
  trap pg_cleanup EXIT
  mkdir -p "$WORK/pg" "$WORK/sock"
  if [ "${#AS[@]}" -gt 0 ]; then chown nobody "$WORK/pg" "$WORK/sock"; fi
  "${AS[@]}" "$PGBIN/initdb" -D "$WORK/pg" -A trust -U obl -E UTF8 --locale=C --no-sync >"$WORK/initdb.log" 2>&1 ||
    fail "initdb"
  PORT="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')"
  DB="postgresql://obl@127.0.0.1:$PORT/obl"
}

pg_cleanup() {
  local pid
  pg_continue
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [ -f "$WORK/pg/postmaster.pid" ]; then "${AS[@]}" "$PGBIN/pg_ctl" -D "$WORK/pg" -m immediate stop >/dev/null 2>&1 || true; fi
  rm -rf "$WORK"
}

fail() { echo "FAIL: $*" >&2; for f in "$WORK"/*.log; do [ -f "$f" ] && { echo "--- $f" >&2; tail -n 20 "$f" >&2; }; done; exit 1; }

pg_start() {
  "${AS[@]}" "$PGBIN/pg_ctl" -D "$WORK/pg" -w -t 60 -l "$WORK/pg/server.log" \
    -o "-p $PORT -k $WORK/sock -c listen_addresses=127.0.0.1 -c fsync=off" start >/dev/null || fail "pg_ctl start"
}

pg_stop() { "${AS[@]}" "$PGBIN/pg_ctl" -D "$WORK/pg" -w -m fast stop >/dev/null || fail "pg_ctl stop"; }

# The postmaster and its children: what a hung database host holds still.
pg_processes() {
  local main
  main="$(head -n 1 "$WORK/pg/postmaster.pid" 2>/dev/null || true)"
  [ -n "$main" ] || return 0
  echo "$main"
  ps -o pid= --ppid "$main" || true
}
pg_hang() { local pid; for pid in $(pg_processes); do kill -STOP "$pid"; done; }
pg_continue() { local pid; for pid in $(pg_processes); do kill -CONT "$pid" 2>/dev/null || true; done; }

psql_obl() { "$PGBIN/psql" -h 127.0.0.1 -p "$PORT" -U obl -d obl -qAt -c "$1"; }
pg_create_db() { "$PGBIN/psql" -h 127.0.0.1 -p "$PORT" -U obl -d postgres -qAt -c "CREATE DATABASE obl" >/dev/null || fail "createdb"; }

# start NAME [OPTIONS…]: a server on a free loopback port over the shared
# database; URL_NAME and PID_NAME name it once it has hashed "oefen".
start() {
  local name="$1"
  shift
  "$SERVER" --root "$WORK/root" --listen 127.0.0.1:0 --db "$DB" "$@" 2>"$WORK/$name.log" &
  PIDS+=($!)
  eval "PID_$name=$!"
  local i url=""
  for i in $(seq 1 200); do
    url="$(grep -o 'http://127\.0\.0\.1:[0-9]*' "$WORK/$name.log" | head -1 || true)"
    [ -n "$url" ] && grep -q "digests of oefen" "$WORK/$name.log" && break
    sleep 0.05
  done
  grep -q "digests of oefen" "$WORK/$name.log" || fail "$name did not start"
  eval "URL_$name=$url"
}
