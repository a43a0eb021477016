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
    _abonniert = true;
}

void MountHeadsetController::OnDestroy() {
    if (!_abonniert) {
        return;
    }
    meta::HeadsetEvents::unmounted.Unsubscribe(this, &MountHeadsetController::OnHeadsetUnmounted);
    meta::HeadsetEvents::mounted.Unsubscribe(this, &MountHeadsetController::OnHeadsetMounted);
    pico::AppFocus::focusLost.Unsubscribe(this, &MountHeadsetController::OnHeadsetUnmounted);
    pico::AppFocus::focusAcquired.Unsubscribe(this, &MountHeadsetController::OnHeadsetMounted);
    _abonniert = false;
}

void MountHeadsetController::OnHeadsetUnmounted() {
    OBL_ASSERT_MAIN_THREAD();
    engine().SetTimeScale(0.0f);
    if (ExperienceState::finished) {
        return;
    }
    StoppeNeustart();
    if (VideoDownloader::LaeuftDownload()) {
        Log::Warning(
            "Headset removed während eines Video-Downloads — kein Szenen-Neustart, Download läuft im Hintergrund "
            "weiter.",
            this);
        return;
    }
    _neustart = StartRoutine(NeustartNachWartezeit());
    Log::Warning(Format("Headset removed. Game paused. Time.timeScale = {0}", engine().timeScale()), this);
}

void MountHeadsetController::OnHeadsetMounted() {
    OBL_ASSERT_MAIN_THREAD();
    if (ExperienceState::finished) {
        engine().SetTimeScale(1.0f);
        LadeAktiveSzeneNeu();
        return;
    }
    StoppeNeustart();
    engine().SetTimeScale(1.0f);
    Log::Warning(Format("Headset put on. Game resumed. Time.timeScale = {0}", engine().timeScale()), this);
    if (meta::DisplayService* service = meta::DisplayService::Instance()) {
        service->RequestRecenter();
    }
}

Routine MountHeadsetController::NeustartNachWartezeit() {
    // Real time: the time scale is 0 while the headset is off.
    co_await RealSeconds{NeustartNachSekunden};
    _neustart.reset();
    LadeAktiveSzeneNeu();
}

void MountHeadsetController::StoppeNeustart() {
    if (_neustart) {
        StopRoutine(*_neustart);
        _neustart.reset();
    }
}

void MountHeadsetController::LadeAktiveSzeneNeu() {
    // The time scale is left as it is: after a restart while the headset is
    // off it stays 0 until the reloaded scene's own controller sees it put on.
    engine().ReloadActiveScene();
}

}  // namespace obl
