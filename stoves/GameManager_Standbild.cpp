#include "stoves/GameManager.h"

namespace obl {

Routine GameManager::StandbildHalten(Ref<VideoPlayer> vp, int stageAtStart) {
    (void)vp;
    (void)stageAtStart;
    co_return;
}

void GameManager::StarteGnadenfristFallsNoetig(int stageIndex) { (void)stageIndex; }

Routine GameManager::GnadenfristRoutine(int stageAtStart) {
    (void)stageAtStart;
    co_return;
}

void GameManager::BeendeStandbildFallsAktiv() {}

void GameManager::PlayAudioOverVideo(AudioSource* audioSource) { (void)audioSource; }

Routine GameManager::WaitForAudioAndSkipVideo(Ref<AudioSource> audioSource) {
    (void)audioSource;
    co_return;
}

}  // namespace obl
