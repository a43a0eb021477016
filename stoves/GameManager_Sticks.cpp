#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "interaction/Recenterer.h"
#include "stoves/GameManager.h"

namespace obl {

namespace {

// The stick count that completes a stick task.
constexpr int kSticksPerTask = 3;
// Missing sticks are stacked above the basket's origin: the lowest this high,
// each further one by the step higher.
constexpr float kStackHeight = 0.1f;
constexpr float kStackStep = 0.05f;

Event<int>* CountChangedEvent(const Ref<StickCounter>& zone) { return zone ? zone->StickCountChanged() : nullptr; }

}  // namespace

// --- basket task ------------------------------------------------------------------

void GameManager::StartBasketRoutine() {
    _currentRoutine.Stop();
    _currentRoutine = StartRoutine(BasketRoutine());
}

Routine GameManager::BasketRoutine() {
    co_await WaitForTaskTime();
    SetShown(basket.Get(), true);
    ShowSticks(true);
    OpenTask();
    // Due whether or not the task is done by then; never when the video stops first.
    // A wait of its own statement: GCC 12 destroys an aggregate temporary of
    // a co_await expression once more than it built it, std::function included.
    Until erinnerungFaellig{[this] { return TaskTimeReached(kBasketReminderAfterSeconds); }};
    co_await std::move(erinnerungFaellig);
    PlayAudioOverVideo(reminderAudioBasket.Get());
}

void GameManager::OnBasketStickCountChanged(int count) {
    SticksCounted(count, basket, &GameManager::OnBasketStickCountChanged);
}

// --- fire task --------------------------------------------------------------------

void GameManager::StartFireRoutine() {
    _currentRoutine.Stop();
    if (AudioSource* erinnerung = reminderAudioBasket.Get()) {
        erinnerung->Stop();
    }
    if (Event<int>* ereignis = CountChangedEvent(basket)) {
        ereignis->Unsubscribe(this, &GameManager::OnBasketStickCountChanged);
    }
    if (Event<int>* ereignis = CountChangedEvent(fireplace)) {
        ereignis->Subscribe(this, &GameManager::OnFireStickCountChanged);
    }
    SetShown(basket.Get(), false);
    // Whatever the basket does not hold goes on top of it, so the fire task
    // begins with every stick in or above the basket.
    for (std::size_t i = 0; i < sticks.size(); ++i) {
        Stick* stick = sticks[i].Get();
        if (!stick) {
            continue;
        }
        if (StickCounter* korb = basket.Get(); korb && !korb->IsStickExist(*stick)) {
            const float hoehe = kStackHeight + kStackStep * static_cast<float>(i);
            stick->transform().SetPosition(korb->transform().position() + Vec3{0.0f, hoehe, 0.0f});
        }
        SetShown(stick, false);
    }
    _currentRoutine = StartRoutine(FireRoutine());
}

Routine GameManager::FireRoutine() {
    co_await WaitForTaskTime();
    SetShown(basket.Get(), true);
    ShowSticks(true);
    SetShown(fireplace.Get(), true);
    OpenTask();
    PlayAudioOverVideo(reminderAudioFire.Get());
}

void GameManager::OnFireStickCountChanged(int count) {
    SticksCounted(count, fireplace, &GameManager::OnFireStickCountChanged);
}

void GameManager::SticksCounted(int count, const Ref<StickCounter>& zone, void (GameManager::*listener)(int)) {
    if (count != kSticksPerTask) {
        return;
    }
    if (Event<int>* ereignis = CountChangedEvent(zone)) {
        ereignis->Unsubscribe(this, listener);
    }
    CloseTask();
    PlayAudioOverVideo(superAudio.Get());
    _skipRoutine = StartRoutine(WaitForAudioAndSkipVideo(superAudio));
}

// --- shared by every task -----------------------------------------------------------

bool GameManager::TaskTimeReached(float spaeter) const {
    const VideoPlayer* vp = currentVideoPlayer.Get();
    if (!vp || _stageIndex < 0 || static_cast<std::size_t>(_stageIndex) >= routinesTimings.size()) {
        return false;
    }
    const float zeit = routinesTimings[static_cast<std::size_t>(_stageIndex)] + spaeter;
    return vp->time() >= static_cast<double>(zeit);
}

Routine GameManager::WaitForTaskTime() {
    Until aufgabenzeit{[this] { return TaskTimeReached(0.0f); }};
    co_await std::move(aufgabenzeit);
    if (Recenterer* r = recenterer.Get()) {
        r->RecenterNow();
    }
}

void GameManager::OpenTask() {
    _warteAufAufgabe = true;
    _standbildRoutine = StartRoutine(StandbildHalten(currentVideoPlayer, _stageIndex));
}

void GameManager::CloseTask() {
    _warteAufAufgabe = false;
    if (VideoPlayer* vp = currentVideoPlayer.Get()) {
        vp->isLooping = false;
    }
    BeendeStandbildFallsAktiv();
}

void GameManager::ShowSticks(bool sichtbar) {
    for (const Ref<Stick>& stick : sticks) {
        SetShown(stick.Get(), sichtbar);
    }
}

void GameManager::SetShown(SceneObject* objekt, bool sichtbar) {
    if (objekt) {
        objekt->SetActive(sichtbar);
    }
}

void GameManager::SetShown(Component* teil, bool sichtbar) {
    if (teil) {
        teil->gameObject().SetActive(sichtbar);
    }
}

}  // namespace obl
