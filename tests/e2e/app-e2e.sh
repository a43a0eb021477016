#!/usr/bin/env bash
# `obl run` with a scripted user against obl-server on loopback: the start
# scene's loading sequence, the school question answered by looking at a
# button, left to time out, or not asked, the server gone, a scenario that
# fails, the school experience played to its end on real videos, the
# headset taken off and put back on, a PICO user's hands and
# controllers, and the stoves experience on the sample content, played to
# its end with every task done or with its first task left open. Each
# case is one scenario file under scenarios/.
#   tests/e2e/app-e2e.sh CASE PATH/TO/obl PATH/TO/obl-server
#   CASE: ja | nein | zeitablauf | bestand | ohne-server | scheitert | bilder | schule | ton |
#         headset-zurueck | headset-neustart | headset-sync | pico | oefen | oefen-gnadenfrist
case_name="${1:-}"
shift || true
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
scenarios="$(cd "$(dirname "$0")/scenarios" && pwd)"

if [ "$case_name" = headset-sync ]; then
    # One stoves video that hangs mid-transfer (stall-proxy.py) until the
    # downloader's idle timeout resumes it.
    random_file oefen gross.mp4 $((4 * 1024 * 1024))
    for i in 1 2 3 4 5 6 7 8 9; do
        random_file schule "schule-0$i.mp4" $((20000 + i * 1000))
    done
elif [ "$case_name" = schule ] || [ "$case_name" = ton ] || [ "$case_name" = bilder ] ||
    [ "${case_name%%-*}" = oefen ]; then
    # The sample videos, with their slots and titles: long enough to look
    # at an info point while its video plays, or to do a stage's task; and
    # the spoken clips of the stoves.
    bash "$(dirname "$0")/../../scripts/make-sample-content.sh" "$ROOT" > /dev/null
else
    # Small stock: two stove stages and the nine school videos.
    random_file oefen stufe-01.mp4 40000
    random_file oefen stufe-02.mp4 50000
    for i in 1 2 3 4 5 6 7 8 9; do
        random_file schule "schule-0$i.mp4" $((20000 + i * 1000))
    done
fi

school_requests='/api/manifest\?experience=schule|/files/schule/'

if [ "$case_name" = headset-sync ]; then
    upstream="$WORK/upstream-url"
    : > "$upstream"
    python3 "$(dirname "$0")/stall-proxy.py" --upstream-file "$upstream" --stall-after 1000000 --stalls 1 \
        --lifetime 120 > "$WORK/proxy.out" 2> "$WORK/proxy.log" &
    E2E_PIDS+=($!)
    wait_log "$WORK/proxy.out" "relaying at http://127.0.0.1:" 20 || fail "stall-proxy.py did not start"
    start_server --files-base-url "$(sed -n 's/^relaying at //p' "$WORK/proxy.out")/files"
    echo "$SERVER_URL" > "$upstream"
else
    start_server
fi
if [ "$case_name" = schule ] || [ "$case_name" = ton ] || [ "$case_name" = bilder ] ||
    [ "${case_name%%-*}" = oefen ]; then
    wait_digests oefen 5
elif [ "$case_name" = headset-sync ]; then
    wait_digests oefen 1
else
    wait_digests oefen 2
fi
wait_digests schule 9

case "$case_name" in
    ja)
        app_run "$scenarios/start-ja.scenario" --print-scene
        expect_run_rc 0
        expect_line "$SYNC_OUT" "scene Start"
        expect_line "$SYNC_OUT" "      JaKnopf [RectTransform, Image, RayInteractable, HoverTarget, HoverFrame, VerweilKnopf]"
        expect_line "$SYNC_OUT" "scene Schule"
        expect_line "$SYNC_OUT" "  SchoolExperience [SchoolExperience]"
        expect_line "$SYNC_OUT" "v1.0.0"
        expect_line "$SYNC_OUT" "Ohne Antwort wird in 3:50 Minuten geladen."
        expect_line "$SYNC_OUT" "Video 9 von 9: schule-09"
        expect_line "$SYNC_OUT" "Alle Videos geladen!"
        expect_request_count '^GET /files/schule/' 9
        expect_stored schule schule-09.mp4
        expect_stored oefen stufe-02.mp4
        ;;
    nein)
        app_run "$scenarios/start-nein.scenario"
        expect_run_rc 0
        expect_request_count '^GET /files/oefen/' 2
        expect_request_count "$school_requests" 0
        [ ! -e "$DATA/Videos/schule" ] || [ -z "$(ls -A "$DATA/Videos/schule")" ] || fail "school files on the machine"
        ;;
    zeitablauf)
        app_run "$scenarios/start-zeitablauf.scenario" --set StartLaden.wartefrist=3
        expect_run_rc 0
        expect_line "$SYNC_OUT" "Ohne Antwort wird in 1 Sekunde geladen."
        expect_request_count '^GET /files/schule/' 9
        expect_stored schule schule-05.mp4
        ;;
    bestand)
        sync_run schule
        expect_rc 0
        app_run "$scenarios/start-bestand-vollstaendig.scenario"
        expect_run_rc 0
        expect_request_count '^GET /api/manifest\?experience=oefen ' 1
        expect_request_count "$school_requests" 0
        expect_no_text "$SYNC_OUT" "Ohne Antwort"
        ;;
    ohne-server)
        stop_server
        app_run "$scenarios/start-ohne-server.scenario" --set StartLaden.fehlerLesezeit=1.5
        expect_run_rc 0
        expect_line "$SYNC_OUT" "Keine Verbindung zum Server. Bitte WLAN prüfen und die App neu starten."
        expect_text "$SYNC_ERR" "Manifest nicht erreichbar: "
        ;;
    bilder)
        app_run "$scenarios/start-bilder.scenario" --snapshots "$WORK/bilder" --view-size 640x360
        expect_run_rc 0
        # The info panel covers about a ninth of the view's width and height.
        for picture in frage:0.2 auswahl:0.2 infotafel:0.08; do
            python3 "$(dirname "$0")/png-check.py" "$WORK/bilder/${picture%:*}.png" 640 360 "${picture#*:}" ||
                fail "${picture%:*}.png is not the head view expected"
        done
        # OBL_E2E_PICTURES=DIR keeps the pictures for a look.
        [ -z "${OBL_E2E_PICTURES:-}" ] || cp "$WORK"/bilder/*.png "$OBL_E2E_PICTURES"/
        ;;
    scheitert)
        app_run "$scenarios/scheitert.scenario"
        expect_run_rc 1
        expect_text "$SYNC_ERR" "scenario:4: expected a visible text containing \"Diesen Text zeigt niemand\" within 0.5 s, but visible: "
        expect_text "$SYNC_ERR" "\"Ohne Antwort wird in 3:50 Minuten geladen.\""
        printf 'wait 1\nlook-at\n' > "$WORK/kaputt.scenario"
        app_run "$WORK/kaputt.scenario"
        expect_run_rc 2
        expect_line "$SYNC_ERR" "scenario:2: look-at needs a name"
        app_run "$scenarios/start-ja.scenario" --set StartLaden.wartezeit=3
        expect_run_rc 2
        expect_line "$SYNC_ERR" "obl run: --set: StartLaden has no setting 'wartezeit'"
        ;;
    schule)
        app_run "$scenarios/schule-erlebnis.scenario" --set SchoolExperience.ueberblendDauer=0.5
        expect_run_rc 0
        expect_request_count '^GET /files/schule/' 9
        for i in 1 2 3 4 5 6 7 8 9; do
            expect_text "$SYNC_ERR" "[Info] Schul-Erlebnis: Video $i von 9"
        done
        expect_line "$SYNC_ERR" "[Info] Schul-Erlebnis: alle Videos gespielt."
        expect_no_text "$SYNC_ERR" "[Error]"
        ;;
    ton)
        # The sound as it left the fold-down: the school videos' W/Y folded
        # into stereo, written on the audio thread.
        app_run "$scenarios/schule-ton.scenario" --audio-out "$WORK/ton.wav"
        expect_run_rc 0
        python3 "$(dirname "$0")/wav-check.py" "$WORK/ton.wav" 2 || fail "ton.wav is not the run's sound"
        expect_text "$SYNC_ERR" "[Info] TONFALTUNG: Ausgabekanäle=2; vor der Faltung W(links)="
        expect_no_text "$SYNC_ERR" "[Warning] TONFALTUNG:"
        expect_text "$SYNC_ERR" "[Info] Audio output: 48000 Hz, 2 channels, blocks of 480 frames, to the WAV file "
        expect_text "$SYNC_ERR" "written to $WORK/ton.wav"
        expect_no_text "$SYNC_ERR" "[Error]"
        ;;
    headset-zurueck)
        app_run "$scenarios/headset-zurueck.scenario"
        expect_run_rc 0
        expect_request_count '^GET /api/manifest\?experience=oefen ' 1
        ;;
    headset-neustart)
        app_run "$scenarios/headset-neustart.scenario"
        expect_run_rc 0
        # The restarted scene's loading sequence asks again.
        expect_request_count '^GET /api/manifest\?experience=oefen ' 2
        ;;
    headset-sync)
        app_run "$scenarios/headset-sync.scenario" --set VideoDownloader.idleTimeoutSeconds=12
        expect_run_rc 0
        expect_request_count '^GET /api/manifest\?experience=oefen ' 1
        expect_stored oefen gross.mp4
        ;;
    pico)
        app_run "$scenarios/pico-eingabe.scenario"
        expect_run_rc 0
        # One line per side for each switch of mode or controller type.
        for side in Links Rechts; do
            switches="$(grep -c "^\[Info\] PICO-HAND $side: " "$SYNC_ERR" || true)"
            [ "$switches" -eq 6 ] || fail "$switches mode switches logged for $side, expected 6"
        done
        expect_line "$SYNC_ERR" "[Info] PICO-HAND Links: Handverfolgung aktiv, Gerät=Neo3."
        # The fist between the thresholds selected nothing.
        [ "$(grep -c 'obl: PICO Rechts: select down' "$SYNC_ERR")" -eq 4 ] || fail "right hand selected other than 4 times"
        [ "$(grep -c 'obl: PICO Rechts: select up' "$SYNC_ERR")" -eq 5 ] || fail "right hand released other than 5 times"
        expect_no_text "$SYNC_ERR" "obl: PICO Links: select"
        expect_no_text "$SYNC_ERR" "[Error]"
        ;;
    oefen)
        app_run "$scenarios/oefen-erlebnis.scenario" --sounds "$ROOT/klaenge" --snapshots "$WORK/bilder" \
            --view-size 160x90
        expect_run_rc 0
        for picture in ende-vorn ende-unten; do
            python3 "$(dirname "$0")/png-check.py" "$WORK/bilder/$picture.png" 160 90 --black ||
                fail "$picture.png: the finished experience's view is not black"
        done
        expect_request_count '^GET /files/oefen/' 5
        for i in 1 2 3 4 5; do
            expect_text "$SYNC_ERR" "[Info] file://$DATA/Videos/oefen/stufe-0$i.mp4"
        done
        for i in 0 1 2 3 4; do
            expect_text "$SYNC_ERR" "[Info] Video of index $i is finished"
        done
        expect_text "$SYNC_ERR" "[Info] Stick3 (Stick) added"
        expect_text "$SYNC_ERR" "[Info] QuizFalsch (AudioSource)"
        expect_no_text "$SYNC_ERR" "QuizRichtig (AudioSource)"
        # Every stage of the sample content outlasts the sounds its task can start.
        expect_no_text "$SYNC_ERR" "would be cut off"
        # Every clip was there, and nothing went wrong.
        expect_no_text "$SYNC_ERR" "Klänge: "
        expect_no_text "$SYNC_ERR" "[Error]"
        ;;
    oefen-gnadenfrist)
        app_run "$scenarios/oefen-gnadenfrist.scenario" --sounds "$ROOT/klaenge" \
            --set GameManager.standbildGnadenfristSekunden=2
        expect_run_rc 0
        expect_no_text "$SYNC_ERR" "Video of index 1 is finished"
        expect_no_text "$SYNC_ERR" "[Error]"
        ;;
    *)
        echo "usage: $0 ja|nein|zeitablauf|bestand|ohne-server|scheitert|bilder|schule|ton|headset-zurueck|headset-neustart|headset-sync|pico|oefen|oefen-gnadenfrist PATH/TO/obl PATH/TO/obl-server" >&2
        exit 2
        ;;
esac
e2e_finish
