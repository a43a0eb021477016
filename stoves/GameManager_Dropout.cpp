#include "stoves/GameManager.h"

#include "engine/Engine.h"
#include "engine/Format.h"
#include "engine/Log.h"
#include "interaction/Meldungstafel.h"
#include "platform/meta/CameraRig.h"

namespace obl {

namespace {

constexpr const char* kMessageObject = "Oefen_Meldung";
// Over the picture rather than in it, as the school sequence's panel stands.

}  // namespace

void GameManager::LateUpdate() {
    if (_meldungsCanvas) {
        Meldungstafel::Place(_meldungsCanvas, cameraRig.Get(), kDropoutPanelPlacement);
    }
}

void GameManager::StartDropoutWatchIfNeeded() {
    const VideoPlayer* vp = currentVideoPlayer.Get();
    if (vp && vp->isPlaying()) {
        return;
    }
    _dropoutRoutine.Stop();
    _dropoutRoutine = StartRoutine(DropoutRoutine(_stageIndex));
}

Routine GameManager::DropoutRoutine(int station) {
    // However the watch ends (the video starts after all, an advance, the
    // scene's end), the panel goes with it.
    struct RemoveMessageOnExit {
        GameManager& gm;
        ~RemoveMessageOnExit() { gm.RemoveMessage(); }
    } aufraeumen{*this};

    const bool letzte = station + 1 >= StageCount();
    Log::Error(Format("Video at index {0} does not play; moving on in {1} seconds.", station, dropoutMessageSeconds),
               this);
    ZeigeMeldung(Format("Das Video von Station {0} von {1} lässt sich nicht abspielen.\n", station + 1, StageCount()) +
                 (letzte ? "Das Erlebnis endet hier." : "Gleich geht es mit der nächsten Station weiter."));
    const Ref<VideoPlayer> spieler = currentVideoPlayer;
    const auto wartet = [this, station, spieler] {
        const VideoPlayer* vp = spieler.Get();
        return _stageIndex == station && !_videoFinishedHandled && !(vp && vp->isPlaying());
    };
    Routine warte = WaitWhile(wartet, dropoutMessageSeconds);
    co_await std::move(warte);
    if (!wartet()) {
        co_return;
    }
    // Whatever task the stage had cannot be done without its video.
    _warteAufAufgabe = false;
    AdvanceToNextStage();
}

void GameManager::ZeigeMeldung(const std::string& text) {
    Meldungstafel::Show(engine(), kMessageObject, this, _meldungsCanvas, _meldungsText, text, cameraRig.Get(),
                        kDropoutPanelPlacement);
}

void GameManager::RemoveMessage() {
    if (Canvas* c = _meldungsCanvas.Get()) {
        engine().Destroy(c->gameObject());
    }
    _meldungsCanvas.Reset();
    _meldungsText.Reset();
}

}  // namespace obl
