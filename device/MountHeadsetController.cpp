/*
 * Turns mount and focus events into a time scale of 0 or 1 and at most one pending restart, whose
 * handle sits in _restart. Start ties both event sources to the same two handlers, and OnDestroy
 * unties them. ExperienceState::finished is read afresh at each event and sends both handlers down
 * a shorter route without the wait.
 */
#include "device/MountHeadsetController.h"

#include "content/VideoDownloader.h"
#include "engine/Engine.h"
#include "engine/Format.h"
#include "engine/Log.h"
#include "experience/ExperienceState.h"
#include "platform/meta/DisplayService.h"
#include "platform/meta/HeadsetEvents.h"
#include "platform/pico/AppFocus.h"

namespace obl {

void MountHeadsetController::Start() {
    meta::HeadsetEvents::unmounted.Subscribe(this, &MountHeadsetController::OnHeadsetUnmounted);
    meta::HeadsetEvents::mounted.Subscribe(this, &MountHeadsetController::OnHeadsetMounted);
    pico::AppFocus::focusLost.Subscribe(this, &MountHeadsetController::OnHeadsetUnmounted);
    pico::AppFocus::focusAcquired.Subscribe(this, &MountHeadsetController::OnHeadsetMounted);
    _subscribed = true;
}

void MountHeadsetController::OnDestroy() {
    if (!_subscribed) {
        return;
    }
    // The events are not part of this object, so a subscription left behind could call into a
    // destroyed controller. Each line mirrors one in Start.
    meta::HeadsetEvents::unmounted.Unsubscribe(this, &MountHeadsetController::OnHeadsetUnmounted);
    meta::HeadsetEvents::mounted.Unsubscribe(this, &MountHeadsetController::OnHeadsetMounted);
    pico::AppFocus::focusLost.Unsubscribe(this, &MountHeadsetController::OnHeadsetUnmounted);
    pico::AppFocus::focusAcquired.Unsubscribe(this, &MountHeadsetController::OnHeadsetMounted);
    _subscribed = false;
}

void MountHeadsetController::OnHeadsetUnmounted() {
    OBL_ASSERT_MAIN_THREAD();
    // Comes before the early returns, so the pause also holds after the end and during a download.
    engine().SetTimeScale(0.0f);
    if (ExperienceState::finished) {
        return;
    }
    // Both sources may report the same removal. The later event replaces the pending wait, so the
    // 8 s count from the last one.
    StopRestart();
    if (VideoDownloader::LaeuftDownload()) {
        Log::Warning(
            "Headset removed während eines Video-Downloads — kein Szenen-Neustart, Download läuft im Hintergrund "
            "weiter.",
            this);
        return;
    }
    _restart = StartRoutine(RestartAfterWait());
    Log::Warning(Format("Headset removed. Game paused. Time.timeScale = {0}", engine().timeScale()), this);
}

void MountHeadsetController::OnHeadsetMounted() {
    OBL_ASSERT_MAIN_THREAD();
    if (ExperienceState::finished) {
        // ReloadActiveScene leaves the time scale alone, so it has to be set back to 1 here.
        engine().SetTimeScale(1.0f);
        ReloadActiveScene();
        return;
    }
    // Putting the headset on after 5 s cancels the wait with 3 s left, and the scene carries on.
    StopRestart();
    engine().SetTimeScale(1.0f);
    Log::Warning(Format("Headset put on. Game resumed. Time.timeScale = {0}", engine().timeScale()), this);
    if (meta::DisplayService* service = meta::DisplayService::Instance()) {
        service->RequestRecenter();
    }
}

Routine MountHeadsetController::RestartAfterWait() {
    // Real time: the time scale is 0 while the headset is off.
    co_await RealSeconds{RestartAfterSeconds};
    // Dropped before the reload, so that a later StopRestart does not try to stop a routine that
    // has already run out.
    _restart.reset();
    ReloadActiveScene();
}

void MountHeadsetController::StopRestart() {
    if (_restart) {
        StopRoutine(*_restart);
        _restart.reset();
    }
}

void MountHeadsetController::ReloadActiveScene() {
    // The time scale is left as it is: after a restart while the headset is
    // off it stays 0 until the reloaded scene's own controller sees it put on.
    engine().ReloadActiveScene();
}

}  // namespace obl
