#pragma once
// Base of every behaviour attached to a SceneObject. The engine calls the
// lifecycle hooks in this fixed order, on the main thread:
//
//   Awake       once, when the object is first active in the hierarchy
//               (for objects built inside an AwakeBatch or a scene load: after
//               the whole batch has been built, so settings are in place)
//   OnEnable    each time the component becomes enabled and active
//   Start       once, in the frame's start phase before its first Update
//   Update      every frame while enabled and active
//   LateUpdate  every frame after all Updates and routines
//   OnDisable   each time it stops being enabled and active (also before
//               destruction)
//   OnDestroy   once, at the end of the frame in which it was destroyed (only
//               if Awake ran)
//
// Trigger and audio hooks: OnTriggerEnter/Exit in the physics phase;
// OnAudioFilterRead on the host's audio thread (the only hook that runs off
// the main thread). Exceptions escaping a hook are caught and logged as
// errors by the engine; nothing is thrown to callers.
//
// Components are owned by their SceneObject (created with AddComponent) and
// are never deleted directly: use Engine::Destroy. gameObject(), transform()
// and engine() are valid for the component's whole life, OnDestroy and the
// destructor included.

#include <cstdint>
#include <span>
#include <string>

#include "engine/Object.h"
#include "engine/Routine.h"

namespace obl {

class Collider;
class Engine;
class SceneObject;
class Transform;

class Component : public Object {
public:
    ~Component() override;

    SceneObject& gameObject() const { return *_gameObject; }
    Transform& transform() const;
    Engine& engine() const;

    bool enabled() const { return _enabled; }
    /// Enables or disables; OnEnable/OnDisable run at once when the object is
    /// active. Routines keep running while a component is disabled.
    void SetEnabled(bool enabled);
    /// Enabled, awake and its object active in the hierarchy.
    bool isActiveAndEnabled() const;

    /// Starts a routine owned by this component; it runs at once up to its
    /// first wait. Refused (error logged, empty handle) while the object is
    /// inactive or the component destroyed. All of a component's routines end
    /// when it is destroyed or its object is deactivated; one started from
    /// OnDestroy, or from the destructor of a local of a routine that is
    /// ending with it, is ended right after. Valid from any hook or routine.
    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(RoutineHandle& handle);
    void StopAllRoutines();

    /// Called on the audio thread with interleaved samples to filter in place.
    virtual void OnAudioFilterRead(std::span<float> data, int channels) {
        (void)data;
        (void)channels;
    }
    /// True for components that override OnAudioFilterRead.
    virtual bool IsAudioFilter() const { return false; }

protected:
    Component() = default;

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnTriggerEnter(Collider& other) { (void)other; }
    virtual void OnTriggerExit(Collider& other) { (void)other; }

private:
    friend class Engine;
    friend class SceneObject;
    friend class Physics;

    // Lifecycle driving; each runs the hook at most as the rules above allow.
    void RunAwake();
    void RunEnable();
    void RunDisable();
    void RunStart();
    void RunUpdate();
    void RunLateUpdate();
    void RunDestroy();
    bool WantsStart() const { return !_started && !_destroyed && isActiveAndEnabled(); }
    bool Ticks() const { return _started && !_destroyed && isActiveAndEnabled(); }

    SceneObject* _gameObject = nullptr;
    /// Its place among all components added to the engine, for the live lists.
    std::uint64_t _order = 0;
    bool _enabled = true;
    bool _awoken = false;
    bool _enableCalled = false;
    bool _started = false;
    bool _destroyPending = false;
    bool _destroyed = false;
};

}  // namespace obl
