#pragma once
// The scene's side of an OpenXR frame: what the runtime reported, put where
// the simulated headset puts its own: the head pose onto the camera rigs,
// the gaze ray from it, the right controller's aim ray as the SDK's
// controller ray, the left one's as the XR framework's pointer, the
// controllers as the XR input devices at the hand nodes, and the tracked
// hands' 26 joints onto the PICO hand components. The PICO system state is
// reported once the scripted user has picked a PICO input or a hand is
// tracked. Main thread only.

#include "engine/Ref.h"
#include "hosts/openxr/HeadRays.h"
#include "hosts/openxr/XrFrameInput.h"
#include "hosts/openxr/XrUserSource.h"
#include "platform/meta/RayInteractable.h"
#include "platform/xr/HoverTarget.h"

namespace obl {
class Engine;
namespace pico {
class HandTracking;
}  // namespace pico
}  // namespace obl

namespace obl::openxr {

class XrHeadset {
public:
    /// `choice`: a scripted user's PICO choices (input, model); none without one.
    void Apply(Engine& engine, const XrFrameInput& frame, const PicoChoice& choice = {});
    ~XrHeadset();

    /// After the last Apply, or nullptr.
    meta::RayInteractable* Gazed() const { return _gazed.Get(); }
    Vec3 HeadPosition() const { return _head.position; }
    Quat HeadRotation() const { return _head.rotation; }

private:
    void PointRays(Engine& engine, const XrFrameInput& frame);
    void ApplyPico(Engine& engine, const XrFrameInput& frame, const PicoChoice& choice) const;
    static void ApplyHand(pico::HandTracking& hand, const HandFrame& tracked, const TrackedPose& aim);

    TrackedPose _head{true, {0.0f, 1.6f, 0.0f}, Quat::Identity()};
    Ref<meta::RayInteractable> _gazed;
    Ref<xr::HoverTarget> _pointed;
    RayHover _hover;
};

}  // namespace obl::openxr
