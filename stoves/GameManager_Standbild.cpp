#include "stoves/GameManager.h"

#include "engine/Engine.h"
#include "engine/Format.h"
#include "engine/Log.h"
#include "engine/ThreadCheck.h"
#include "experience/ExperienceState.h"

namespace obl {

namespace {

void SetVideoVolume(const Ref<VideoPlayer>& spieler, float lautstaerke) {
    if (const VideoPlayer* vp = spieler.Get()) {
        if (AudioSource* ton = vp->GetTargetAudioSource(0)) {
            ton->volume = lautstaerke;
        }
    }
}

}  // namespace

bool GameManager::IstKurzVorSchluss(const VideoPlayer& vp) { return ExperienceState::IsNearTheEnd(vp); }

Routine GameManager::StandbildHalten(Ref<VideoPlayer> vp, int stageAtStart) {
    for (;;) {
        VideoPlayer* spieler = vp.Get();
        if (!spieler || !spieler->isPlaying()) {
            co_return;
        }
        if (IstKurzVorSchluss(*spieler)) {
            // Paused, the player keeps its last picture on the surface.
            spieler->Pause();
            if (_stageIndex == stageAtStart && _warteAufAufgabe) {
                StarteGnadenfristFallsNoetig(_stageIndex);
            }
            co_return;
        }
        co_await NextFrame{};
    }
}

void GameManager::StarteGnadenfristFallsNoetig(int stageIndex) {
    // A handle that was set stays set after its routine has ended by itself,
    // so a stage gets one grace period however often its end is reported.
    const std::weak_ptr<RoutineRun>& lauf = _gnadenfristRoutine.Run();
    const bool gesetzt =
        lauf.owner_before(std::weak_ptr<RoutineRun>{}) || std::weak_ptr<RoutineRun>{}.owner_before(lauf);
    if (gesetzt) {
        return;
    }
    _gnadenfristRoutine = StartRoutine(GnadenfristRoutine(stageIndex));
}

Routine GameManager::GnadenfristRoutine(int stageAtStart) {
    if (standbildGnadenfristSekunden <= 0.0f) {
        co_return;
    }
    // Real time: the grace period runs out while the headset is off, too.
    const double ziel = engine().time().realtimeSinceStartup + static_cast<double>(standbildGnadenfristSekunden);
    while (engine().time().realtimeSinceStartup < ziel) {
        co_await NextFrame{};
    }
    if (_stageIndex != stageAtStart || !_warteAufAufgabe) {
        co_return;
    }
    Log::Info(Format("Standbild-Gnadenfrist für Station {0} abgelaufen, Aufgabe weiterhin offen — schalte trotzdem "
                     "weiter.",
                     _stageIndex),
              this);
    _warteAufAufgabe = false;
    AdvanceToNextStage();
}

void GameManager::BeendeStandbildFallsAktiv() {
    for (RoutineHandle* h : {&_standbildRoutine, &_gnadenfristRoutine}) {
        h->Stop();
        h->Reset();
    }
    if (VideoPlayer* vp = currentVideoPlayer.Get(); vp && !vp->isPlaying()) {
        vp->Play();
    }
}

void GameManager::PlayAudioOverVideo(AudioSource* audioSource) {
    SetVideoVolume(currentVideoPlayer, 0.0f);
    if (AudioSource* vorige = _currentAudio.Get()) {
        vorige->Stop();
    }
    _currentAudio = audioSource;
    if (audioSource) {
        audioSource->Play();
    }
    StartRoutine(RestoreVideoSoundAfterSound());
}

Routine GameManager::RestoreVideoSoundAfterSound() {
    // The field, not the source just started: a later sound keeps the video
    // muted until it, too, has ended, and the sound comes back on whichever
    // player is current by then.
    for (const AudioSource* a = _currentAudio.Get(); a && a->isPlaying(); a = _currentAudio.Get()) {
        co_await NextFrame{};
    }
    SetVideoVolume(currentVideoPlayer, 1.0f);
}

Routine GameManager::WaitForAudioAndSkipVideo(Ref<AudioSource> audioSource) {
    const int stationBeimStart = _stageIndex;
    const AudioSource* a = audioSource.Get();
    const double laenge = (a && a->clip) ? static_cast<double>(a->clip->length()) : 0.0;
    co_await Seconds{laenge};
    if (_stageIndex == stationBeimStart && _stageIndex < static_cast<int>(videoPlayers.size())) {
        AdvanceToNextStage();
    }
}

}  // namespace obl
