/*
 * Keeps a scripted user's head pose and pointing targets, and turns them into engine state. Look,
 * LookAt and Aim just store values, which reach the scene on the next Apply. XrAim, SetMounted and
 * SetFocused act at once, outside that frame step. Apply sets the head first, then the rays, then
 * the PICO input.
 */
#include "hosts/common/SimulatedHeadset.h"

#include "engine/SceneObject.h"
#include "hosts/openxr/HeadRays.h"
#include "platform/meta/HeadsetEvents.h"
#include "platform/meta/SimulatedDisplayService.h"
#include "platform/pico/AppFocus.h"

namespace obl::app {

namespace {

// The one pointer of the XR framework the host drives.
constexpr xr::HoverTarget::PointerId kXrPointer = 1;

}  // namespace

SimulatedHeadset::SimulatedHeadset(bool throughRuntime)
    : _throughRuntime(throughRuntime)
    , _display(throughRuntime ? nullptr : std::make_unique<meta::SimulatedDisplayService>()) {}

void SimulatedHeadset::Look(float yawDegrees, float pitchDegrees) {
    // Euler's x turns the view down for positive angles.
    _rotation = Quat::Euler(-pitchDegrees, yawDegrees, 0.0f);
}

void SimulatedHeadset::LookAt(const SceneObject& object) {
    const Vec3 d = object.transform().position() - _position;
    // Below a distance of about one millionth of a unit there is no usable direction, so the head
    // keeps its rotation.
    if (d.SqrMagnitude() < 1e-12f) {
        return;
    }
    _rotation = Quat::LookRotation(d, Vec3::Up());
}

void SimulatedHeadset::Aim(SceneObject* object) {
    _aimed = object ? object->GetComponentInChildren<meta::RayInteractable>(true) : nullptr;
}

void SimulatedHeadset::XrAim(SceneObject* object) {
    xr::HoverTarget* target = object ? object->GetComponentInChildren<xr::HoverTarget>(true) : nullptr;
    // Aiming again at the same target must not end and restart its hover.
    if (target == _xrAimed.Get()) {
        return;
    }
    if (_throughRuntime) {
        _xrAimed = target;
        return;
    }
    // The old target's hover ends before the new one begins, because both use the same pointer id.
    // A null target just ends the old hover.
    if (xr::HoverTarget* old = _xrAimed.Get()) {
        old->EndHover(kXrPointer);
    }
    _xrAimed = target;
    if (target) {
        target->BeginHover(kXrPointer);
    }
}

void SimulatedHeadset::SetMounted(bool mounted) {
    if (mounted) {
        meta::HeadsetEvents::RaiseMounted();
    } else {
        meta::HeadsetEvents::RaiseUnmounted();
    }
}

void SimulatedHeadset::SetFocused(bool focused) {
    if (focused) {
        pico::AppFocus::RaiseFocusAcquired();
    } else {
        pico::AppFocus::RaiseFocusLost();
    }
}

void SimulatedHeadset::Apply(Engine& engine) {
    PlaceHead(engine);
    CastRays(engine);
    _pico.Apply(engine);
}

void SimulatedHeadset::PlaceHead(Engine& engine) const { openxr::HeadRays::PlaceHead(engine, _position, _rotation); }

void SimulatedHeadset::CastRays(Engine& engine) {
    // Gaze starts at the stored head position, along the forward axis turned by the head's
    // rotation. The result may be null and is kept for Gazed, while the hover receives the gazed
    // and aimed targets together.
    meta::RayInteractable* gazed = openxr::HeadRays::FirstHit(engine, _position, _rotation * Vec3::Forward());
    _gazed = gazed;
    _hover.Set(engine, gazed, _aimed.Get());
}

}  // namespace obl::app
