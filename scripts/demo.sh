#!/usr/bin/env bash
# The main job on a fresh machine, as an operator's first try: installs the
# dependencies, builds, makes the sample videos, serves them with obl-server
# on loopback, runs the app with `obl run` and the shipped scripted user
# (scenarios/schule-ja.scenario: the stoves videos load, the school question
# is answered "Ja" by looking at the button, the school videos load, "Schule"
# is chosen by looking at its button, and the nine school videos play to the
# end, with half-second fades so the whole run stays under a minute; the
# headset comes off and back on during them, and after the end off for 8 s
# and on, which starts the experience over), then runs the app a second time
# with scenarios/oefen.scenario (the videos are all there, "Öfen" is chosen,
# three sticks go into the basket and three into the fire, quiz 1 is answered
# right and quiz 2 wrong, and the five stages play to the end, a little over
# a minute with their 3 s fades; the spoken clips come from
# sample-content/klaenge), prints the server's report table, and stops the
# server. The visible texts of the app
# appear on stdout, its log on stderr.
#   scripts/demo.sh [DATA_DIR]   (default: a fresh temporary folder)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/build.sh build
bash scripts/make-sample-content.sh sample-content

work="$(mktemp -d)"
data="${1:-$work/data}"
server_pid=""
cleanup() {
    if [ -n "$server_pid" ]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# A token for this run only; the server and the app read it from the
# environment, never from an argument.
OBL_API_TOKEN="$(openssl rand -hex 16)"
export OBL_API_TOKEN

build/server/obl-server --root sample-content --listen 127.0.0.1:0 --db "$work/obl-server.db" \
    2> "$work/server.log" &
server_pid=$!

base_url=""
for _ in $(seq 1 200); do
    base_url="$(sed -n 's/.* at \(http:\/\/[^ ]*\) .*/\1/p' "$work/server.log" | head -n 1)"
    [ -n "$base_url" ] && break
    if ! kill -0 "$server_pid" 2>/dev/null; then
        cat "$work/server.log" >&2
        echo "demo: obl-server did not start" >&2
        exit 1
    fi
    sleep 0.05
done
if [ -z "$base_url" ]; then
    echo "demo: obl-server did not report its address" >&2
    exit 1
fi
echo "demo: obl-server serves sample-content at $base_url"

status=0
echo
echo "== obl run --scenario scenarios/schule-ja.scenario =="
build/hosts/desktop/obl run --base-url "$base_url" --data-dir "$data" --scenario scenarios/schule-ja.scenario \
    --sounds sample-content/klaenge \
    --set SchoolExperience.ueberblendDauer=0.5 || status=$?
if [ "$status" -eq 0 ]; then
    echo "demo: the scripted user answered \"Ja\", chose \"Schule\" and watched the school experience to its end"
    echo
    echo "== obl run --scenario scenarios/oefen.scenario =="
    build/hosts/desktop/obl run --base-url "$base_url" --data-dir "$data" --scenario scenarios/oefen.scenario \
        --sounds sample-content/klaenge || status=$?
fi
if [ "$status" -eq 0 ]; then
    echo "demo: in a second run the scripted user chose \"Öfen\", did both stick tasks, answered both quizzes and"
    echo "      watched the stoves experience to its end"
fi

echo
echo "== obl-server reports =="
build/server/obl-server reports --db "$work/obl-server.db"
echo
echo "demo: videos are in $data/Videos (removed at exit unless DATA_DIR was given)"
exit "$status"
