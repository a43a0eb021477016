#!/usr/bin/env bash
# `obl sync` when the file host accepts the connection and never finishes
# the TLS handshake: only the idle watch ends the transfer, after the
# --idle-timeout given (longer than any connect limit the client might hide),
# with its warning; the slot fails and is reported as failed.
#   tests/e2e/handshake-e2e.sh PATH/TO/obl PATH/TO/obl-server
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

# Listens and never accepts: the kernel completes the TCP handshake, and the
# client's TLS hello is never answered.
python3 -c '
import socket, sys, time
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(8)
print(s.getsockname()[1], flush=True)
time.sleep(120)
' > "$WORK/silent.port" &
E2E_PIDS+=($!)
for ((i = 0; i < 200; i++)); do
    [ -s "$WORK/silent.port" ] && break
    sleep 0.05
done
[ -s "$WORK/silent.port" ] || fail "silent listener did not start"

random_file schule stumm.mp4 5000
cat > "$ROOT/schule/slots.json" <<'JSON'
{"slots":[{"slot":1,"label":"Stumm","fileName":"stumm.mp4"}]}
JSON
start_server --files-base-url "https://127.0.0.1:$(cat "$WORK/silent.port")/files"
wait_digests schule 1

sync_run schule --max-retries 0 --idle-timeout 17
expect_rc 1
expect_text "$SYNC_ERR" "Seit 17 s keine Daten — Abbruch."
expect_line "$SYNC_OUT" "obl sync: 'schule' is incomplete"
expect_reports schule "1 failed 0"
e2e_finish
