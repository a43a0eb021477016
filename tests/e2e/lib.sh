# Shared helpers of the end-to-end tests: `obl sync` against a real
# obl-server on loopback, each scenario in its own temporary folder with its
# own content root, token, database and data folder. Source it, then call
# e2e_init "$@" with the two programs as arguments:
#   e2e_init PATH/TO/obl PATH/TO/obl-server
# Every wait is bounded; every process started here is stopped at exit.

set -euo pipefail

E2E_PIDS=()
E2E_SERVER_STARTS=0
E2E_SYNC_RUNS=0
E2E_MARK=0

e2e_init() {
    [ $# -eq 2 ] || { echo "usage: $0 PATH/TO/obl PATH/TO/obl-server" >&2; exit 2; }
    OBL="$1"
    SERVER="$2"
    WORK="$(mktemp -d)"
    ROOT="$WORK/content"
    DATA="$WORK/data"
    DB="$WORK/obl-server.db"
    mkdir -p "$ROOT"
    trap e2e_cleanup EXIT
    trap 'exit 1' INT TERM
    # A token for this scenario only; both programs read it from the
    # environment, never from an argument.
    OBL_API_TOKEN="e2e-$(head -c 16 /dev/urandom | od -An -tx1 | tr -d ' \n')"
    export OBL_API_TOKEN
}

e2e_cleanup() {
    local pid
    for pid in "${E2E_PIDS[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${E2E_PIDS[@]}"; do
        wait_gone "$pid" 10 || kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$WORK"
}

# Shows what the programs said, then ends the scenario.
fail() {
    echo "FAIL: $*" >&2
    local f
    for f in "${SERVER_LOG:-}" "${SYNC_OUT:-}" "${SYNC_ERR:-}"; do
        if [ -n "$f" ] && [ -f "$f" ]; then
            echo "--- $(basename "$f")" >&2
            tail -n 40 "$f" >&2
        fi
    done
    exit 1
}

# wait_gone PID SECONDS: true once the process has ended.
wait_gone() {
    local pid="$1" i
    for ((i = 0; i < $2 * 20; i++)); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.05
    done
    ! kill -0 "$pid" 2>/dev/null
}

# wait_log FILE FIXED_TEXT SECONDS: true once a line of FILE contains the text.
wait_log() {
    local i
    for ((i = 0; i < $3 * 20; i++)); do
        grep -qF -- "$2" "$1" 2>/dev/null && return 0
        sleep 0.05
    done
    return 1
}

# random_file EXPERIENCE NAME BYTES: new content, put in place under a dot
# name first and renamed when complete, as an operator does on a live server.
random_file() {
    local dir="$ROOT/$1"
    mkdir -p "$dir"
    head -c "$3" /dev/urandom > "$dir/.$2.incoming"
    mv "$dir/.$2.incoming" "$dir/$2"
}

sha256_of() { sha256sum "$1" | cut -d ' ' -f 1; }

# start_server [EXTRA_ARGS...]: obl-server on a free loopback port; sets
# SERVER_URL, SERVER_PID and SERVER_LOG (a new log per start).
start_server() {
    E2E_SERVER_STARTS=$((E2E_SERVER_STARTS + 1))
    SERVER_LOG="$WORK/server-$E2E_SERVER_STARTS.log"
    E2E_MARK=0
    : > "$SERVER_LOG"
    # timeout passes our SIGTERM on and ends a server this script left behind.
    timeout -k 5 300 "$SERVER" --root "$ROOT" --listen 127.0.0.1:0 --db "$DB" "$@" 2> "$SERVER_LOG" &
    SERVER_PID=$!
    E2E_PIDS+=("$SERVER_PID")
    SERVER_URL=""
    local i
    for ((i = 0; i < 400; i++)); do
        SERVER_URL="$(sed -n 's/.* serving .* at \(http:\/\/127\.0\.0\.1:[0-9]*\) .*/\1/p' "$SERVER_LOG" | head -n 1)"
        [ -n "$SERVER_URL" ] && return 0
        kill -0 "$SERVER_PID" 2>/dev/null || fail "obl-server did not start"
        sleep 0.05
    done
    fail "obl-server did not report its address"
}

# wait_digests EXPERIENCE COUNT: the server's start-up hashing is done, so the
# client's manifest request does not wait for it.
wait_digests() {
    wait_log "$SERVER_LOG" "digests of $1: $2 of $2 files ready" 60 || fail "digests of $1 not ready"
}

stop_server() {
    kill -TERM "$SERVER_PID"
    wait_gone "$SERVER_PID" 20 || fail "obl-server still running after SIGTERM"
    local rc=0
    wait "$SERVER_PID" || rc=$?
    [ "$rc" -eq 0 ] || fail "obl-server exit code $rc after SIGTERM; its log ends:
$(tail -n 5 "$SERVER_LOG")"
    grep -q " stopped$" "$SERVER_LOG" || fail "obl-server did not stop cleanly"
}

# sync_run EXPERIENCE [EXTRA_ARGS...]: one `obl sync` in the foreground; sets
# SYNC_RC, SYNC_OUT, SYNC_ERR. The access log lines from here on are what
# expect_requests looks at.
sync_run() {
    sync_files
    local exp="$1"
    shift
    set +e
    timeout -k 5 150 "$OBL" sync --experience "$exp" --base-url "${BASE_URL:-$SERVER_URL}" --data-dir "$DATA" "$@" \
        > "$SYNC_OUT" 2> "$SYNC_ERR"
    SYNC_RC=$?
    set -e
    [ "$SYNC_RC" -ne 124 ] || fail "obl sync did not end within its time"
}

# Names the output files of the next sync run and marks the access log.
sync_files() {
    E2E_SYNC_RUNS=$((E2E_SYNC_RUNS + 1))
    SYNC_OUT="$WORK/sync-$E2E_SYNC_RUNS.out"
    SYNC_ERR="$WORK/sync-$E2E_SYNC_RUNS.err"
    E2E_MARK="$(wc -l < "${SERVER_LOG:-/dev/null}")"
}

expect_rc() { [ "$SYNC_RC" -eq "$1" ] || fail "obl sync exit code $SYNC_RC, expected $1"; }

# expect_line FILE TEXT: FILE has a line that is exactly TEXT.
expect_line() { grep -qxF -- "$2" "$1" || fail "no line '$2' in $(basename "$1")"; }
expect_text() { grep -qF -- "$2" "$1" || fail "no '$2' in $(basename "$1")"; }
expect_no_text() { ! grep -qF -- "$2" "$1" || fail "unexpected '$2' in $(basename "$1")"; }

# expect_stored EXPERIENCE NAME: the synced file is byte for byte the server's.
expect_stored() {
    local got="$DATA/Videos/$1/$2"
    [ -f "$got" ] || fail "$2 missing in the data folder"
    cmp -s "$got" "$ROOT/$1/$2" || fail "$2 differs from the server's file"
    [ ! -e "$got.part" ] || fail "$2.part left behind"
}

# expect_entry EXPERIENCE SLOT NAME: the local manifest records the slot with
# the digest of the server's file, as sha256sum computes it.
expect_entry() {
    local entry
    entry="{\"slot\":$2,\"sha256\":\"$(sha256_of "$ROOT/$1/$3")\",\"fileName\":\"$3\"}"
    expect_text "$DATA/Videos/$1/manifest.local.json" "$entry"
}

# The requests logged since the last sync_run, as "METHOD TARGET STATUS".
requests_since_mark() {
    tail -n "+$((E2E_MARK + 1))" "$SERVER_LOG" | sed -n 's/^[^ ]* [^ ]* "\(.*\)" \([0-9]*\) [0-9]* [^ ]*$/\1 \2/p'
}

# The requests but the reports, in order, and then the reports, in order: a
# slot's report goes out once its record is on disk, while the next slot's
# transfer runs, so where the reports fall among the transfers is the disk's
# timing.
apart() {
    local all
    all="$(cat)"
    printf '%s\n' "$all" | grep -v '^POST /api/report ' || true
    printf '%s\n' "$all" | grep '^POST /api/report ' || true
}

# expect_requests LINE...: exactly these requests reached the server during the
# last sync run, in this order but for the reports (see apart). The access log
# line of a request is written after its answer, so the wait covers a line
# that lags the client's exit.
expect_requests() {
    local expected i
    expected="$(printf '%s\n' "$@" | apart)"
    for ((i = 0; i < 200; i++)); do
        [ "$(requests_since_mark | wc -l)" -ge $# ] && break
        sleep 0.05
    done
    sleep 0.3
    [ "$(requests_since_mark | apart)" = "$expected" ] ||
        fail "requests were:
$(requests_since_mark)
expected:
$(printf '%s\n' "$@")"
}

sql() { sqlite3 -batch -noheader "$DB" "$1"; }

# expect_reports EXPERIENCE "SLOT EVENT BYTES"...: the reports stored for the
# experience, oldest first, each from the device that sent it.
expect_reports() {
    local exp="$1" got expected
    shift
    expected="$(printf '%s\n' "$@")"
    got="$(sql "SELECT slot || ' ' || event || ' ' || bytes FROM reports WHERE experience = '$exp' ORDER BY id")"
    [ "$got" = "$expected" ] || fail "reports of $exp were:
$got
expected:
$expected"
    [ "$(sql "SELECT COUNT(*) FROM reports WHERE header_device_id = '' OR header_device_id <> device_id")" = 0 ] ||
        fail "a report without its X-Device-Id"
}

# The end of a scenario: the server stops cleanly, no program wrote the token
# into a log or onto the terminal, and none of them (when built with
# sanitizers) reported an error, which an exit code of 1 could hide.
# What a sanitizer's report starts with ("==1==ERROR: AddressSanitizer: …",
# "WARNING: ThreadSanitizer: …", "LeakSanitizer has encountered …", UBSan's
# "runtime error:"), not a log line that merely names one.
E2E_SANITIZER_REPORT='[A-Za-z]+Sanitizer(: | has encountered)|runtime error:'

e2e_finish() {
    if kill -0 "$SERVER_PID" 2>/dev/null; then stop_server; fi
    local f
    for f in "$WORK"/*.log "$WORK"/*.out "$WORK"/*.err; do
        [ -f "$f" ] || continue
        expect_no_text "$f" "$OBL_API_TOKEN"
        ! grep -qE "$E2E_SANITIZER_REPORT" "$f" || fail "sanitizer report in $(basename "$f"): $(grep -m 3 -E "$E2E_SANITIZER_REPORT" "$f")"
    done
    echo "$(basename "$0" .sh): ok"
}

# app_run SCENARIO [EXTRA_ARGS...]: `obl run` with a scripted user in the
# foreground; sets RUN_RC and, like sync_run, SYNC_OUT and SYNC_ERR (the
# visible texts and the log) and the access log mark.
app_run() {
    sync_files
    local scenario="$1"
    shift
    local xr=()
    if [ -n "${OBL_E2E_XR:-}" ]; then
        xr=(--xr --xr-remote-port "${OBL_XR_REMOTE_PORT:-4242}")
    fi
    set +e
    timeout -k 5 150 "$OBL" run --base-url "${BASE_URL:-$SERVER_URL}" --data-dir "$DATA" --scenario "$scenario" \
        "${xr[@]}" "$@" > "$SYNC_OUT" 2> "$SYNC_ERR"
    RUN_RC=$?
    set -e
    [ "$RUN_RC" -ne 124 ] || fail "obl run did not end within its time"
    if [ -n "${OBL_E2E_XR:-}" ]; then
        expect_no_validation_errors
    fi
}

# With OBL_E2E_XR set (tests/support/with-xr-runtime.sh), app_run runs in the
# OpenXR runtime, and neither the OpenXR core validation layer nor the Vulkan
# validation layers may have reported an error.
expect_no_validation_errors() {
    grep -q "Core Validation output type" "$SYNC_ERR" || fail "the OpenXR core validation layer was not on"
    ! grep -E "VALID_ERROR|Validation Error" "$SYNC_OUT" "$SYNC_ERR" || fail "a validation layer reported errors"
}

expect_run_rc() { [ "$RUN_RC" -eq "$1" ] || fail "obl run exit code $RUN_RC, expected $1"; }

# expect_request_count PATTERN COUNT: that many requests since the mark
# match the extended regular expression.
expect_request_count() {
    local got
    sleep 0.3
    got="$(requests_since_mark | grep -cE -- "$1" || true)"
    [ "$got" -eq "$2" ] || fail "$got requests matching '$1', expected $2:
$(requests_since_mark)"
}
