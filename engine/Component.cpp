#include "engine/Component.h"

#include "engine/AudioBus.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/ThreadCheck.h"

namespace obl {

Component::~Component() {
    // Normally the engine has run RunDestroy and let go by now. A component
    // freed another way must not stay on the frame loop's or the audio
    // thread's lists.
    if (_destroyed || !_gameObject) {
        return;
    }
    if (_enableCalled) {
        AudioBus::RemoveFilter(*this);
        _gameObject->engine().Left(*this);
    }
    _gameObject->engine().Unregister(*this);
}

Transform& Component::transform() const { return _gameObject->transform(); }
Engine& Component::engine() const { return _gameObject->engine(); }

bool Component::isActiveAndEnabled() const {
    return _enabled && _awoken && _gameObject && _gameObject->activeInHierarchy();
}

void Component::SetEnabled(bool enabled) {
    OBL_ASSERT_MAIN_THREAD();
    if (_enabled == enabled) {
        return;
    }
    _enabled = enabled;
    // Only the stored flag changes here; Engine::EndAwakeBatch reads it after Awake to decide
    // whether to enable.
    if (!_awoken || _destroyed || !_gameObject->activeInHierarchy()) {
        return;
    }
    if (enabled) {
        RunEnable();
    } else {
        RunDisable();
    }
}

RoutineHandle Component::StartRoutine(Routine routine) {
    OBL_ASSERT_MAIN_THREAD();
    if (_destroyed || !_gameObject->activeInHierarchy()) {
        Log::Error("Routine not started: '" + _gameObject->Name() + "' is inactive", this);
        return {};
    }
    return engine().routines().Start(this, std::move(routine));
}

void Component::StopRoutine(RoutineHandle& handle) {
    OBL_ASSERT_MAIN_THREAD();
    handle.Stop();
    handle.Reset();
}

void Component::StopAllRoutines() {
    OBL_ASSERT_MAIN_THREAD();
    engine().routines().StopAllOf(this);
}

void Component::RunAwake() {
    if (_awoken || _destroyed) {
        return;
    }
    // Set first, so an Awake that throws is not run again.
    _awoken = true;
    Engine::Guard(*this, "Awake", &Component::Awake);
}

void Component::RunEnable() {
    if (_enableCalled || _destroyed) {
        return;
    }
    _enableCalled = true;
    // Listed before its hook runs, so a hook that disables it finds it there.
    engine().Joined(*this);
    Engine::Guard(*this, "OnEnable", &Component::OnEnable);
    if (IsAudioFilter()) {
        AudioBus::AddFilter(*this);
    }
}

void Component::RunDisable() {
    if (!_enableCalled) {
        return;
    }
    _enableCalled = false;
    engine().Left(*this);
    // Off the audio thread's list before anything of the filter goes away.
    if (IsAudioFilter()) {
        AudioBus::RemoveFilter(*this);
    }
    Engine::Guard(*this, "OnDisable", &Component::OnDisable);
}

void Component::RunStart() {
    // Set before the hook: a Start that throws is not retried, and the component can tick in this
    // same frame.
    _started = true;
    Engine::Guard(*this, "Start", &Component::Start);
}

void Component::RunUpdate() { Engine::Guard(*this, "Update", &Component::Update); }
void Component::RunLateUpdate() { Engine::Guard(*this, "LateUpdate", &Component::LateUpdate); }

void Component::RunDestroy() {
    if (_destroyed) {
        return;
    }
    RunDisable();
    // Comes after RunDisable so that routines started in OnDisable end too.
    StopAllRoutines();
    _destroyed = true;
    if (_awoken) {
        Engine::Guard(*this, "OnDestroy", &Component::OnDestroy);
    }
    // Routines started from OnDestroy would outlive the component.
    StopAllRoutines();
}

}  // namespace obl
