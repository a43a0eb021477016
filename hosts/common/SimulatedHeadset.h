#pragma once
// The headset `obl run` stands in for: a user standing with the head at
// 1.6 m, tracking on, the headset mounted and the app focused. Before every
// frame the host puts the head pose on each camera rig's centre-eye anchor
// and casts the gaze ray from the head along its view direction: the first
// ray target whose hit surface it meets is hovered, as the SDK's ray does.
// A scenario turns and moves the head, points the SDK's controller ray
// (aim) and the XR framework's pointer (xr-aim) at objects, and raises the
// mount and focus events, and works the PICO hands and controllers
// (SimulatedPicoInput). Installs a simulated display service for its
// lifetime. Main thread only.
//
// With `obl run --xr` it is the scripted user only: the scenario moves it,
// the remote driver's client sends what it holds to the runtime, and the
// scene sees it through OpenXR (XrHeadset); Apply is then not called, xr-aim
// only records its object, and no display service is installed (the XR
// host has its own).

#include <memory>

#include "engine/Math.h"
#include "engine/Ref.h"
#include "hosts/common/SimulatedPicoInput.h"
#include "hosts/openxr/HeadRays.h"
#include "platform/meta/DisplayService.h"
#include "platform/meta/RayInteractable.h"
#include "platform/xr/HoverTarget.h"

namespace obl {
class Engine;
class SceneObject;
}  // namespace obl

namespace obl::app {

class SimulatedHeadset {
public:
    static constexpr float StandingHeight = 1.6f;
    /// The head view's field of view across its wider side, in degrees.
    static constexpr float FieldOfView = 100.0f;

    /// `throughRuntime`: the scripted user of an OpenXR run (see above).
    explicit SimulatedHeadset(bool throughRuntime = false);

    /// Yaw 0 is world forward, positive turns right; positive pitch looks up.
    void Look(float yawDegrees, float pitchDegrees);
    void Move(Vec3 position) { _position = position; }
    /// Turns the head towards the object's world position.
    void LookAt(const SceneObject& object);
    /// The SDK's controller ray hovers the object's ray target (on the object
    /// or below it); nullptr: no target.
    void Aim(SceneObject* object);
    /// The XR framework's pointer hovers the object's hover target; nullptr: none.
    void XrAim(SceneObject* object);
    /// The headset SDK's mount events (it starts mounted).
    void SetMounted(bool mounted);
    /// The PICO SDK's focus notifications (it starts focused).
    void SetFocused(bool focused);

    /// The PICO hands and controllers. A step that acts through whichever of
    /// them is in use (a grab) takes MoveTo, Hold, Position and Holding;
    /// the rig stands at the world origin, so their places are world places.
    SimulatedPicoInput& Pico() { return _pico; }
    const SimulatedPicoInput& Pico() const { return _pico; }

    /// Before a frame: the head pose onto the rigs, then the rays, then the
    /// PICO input.
    void Apply(Engine& engine);

    Vec3 position() const { return _position; }
    Quat rotation() const { return _rotation; }
    /// The ray target the gaze hovers after the last Apply, or nullptr.
    meta::RayInteractable* Gazed() const { return _gazed.Get(); }
    /// What aim and xr-aim point at, or nullptr.
    meta::RayInteractable* Aimed() const { return _aimed.Get(); }
    xr::HoverTarget* XrAimed() const { return _xrAimed.Get(); }
    bool ThroughRuntime() const { return _throughRuntime; }

private:
    void PlaceHead(Engine& engine) const;
    void CastRays(Engine& engine);

    bool _throughRuntime = false;
    meta::ScopedDisplayService _display;
    Vec3 _position{0.0f, StandingHeight, 0.0f};
    Quat _rotation = Quat::Identity();
    Ref<meta::RayInteractable> _gazed;
    Ref<meta::RayInteractable> _aimed;
    Ref<xr::HoverTarget> _xrAimed;
    openxr::RayHover _hover;
    SimulatedPicoInput _pico;
};

}  // namespace obl::app
