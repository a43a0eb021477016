/*
 * Carries one frame's tracking input into the scene. Apply first settles the head pose and places
 * it, then casts the gaze and aim rays, then writes the input devices and the PICO state. The head
 * pose, the hover and the pointed target outlive a frame, so a frame without tracking still works
 * from the last known head, and hover calls are made only when a target changes.
 */
#include "hosts/openxr/XrHeadset.h"

#include "engine/Engine.h"
#include "engine/Transform.h"
#include "hosts/openxr/HeadRays.h"
#include "platform/pico/HandPinch.h"
#include "platform/pico/HandTracking.h"
#include "platform/pico/PicoSettings.h"
#include "platform/xr/InputDevices.h"

namespace obl::openxr {

namespace {

// The one pointer of the XR framework the host drives (as on the simulated headset).
constexpr xr::HoverTarget::PointerId kXrPointer = 1;
// A pressed select or squeeze, as a button reads it.
constexpr float kPressed = 0.5f;

/// The runtime names the PICO controllers by their profiles; where it
/// reports another one, a scripted user's PICO model stands in for it.
pico::ControllerDevice ControllerDevice(const XrFrameInput& frame, const PicoChoice& choice) {
    // A controller the runtime has recognised wins over the scripted choice; Unknown counts as not
    // recognised.
    if (frame.controllerDevice && *frame.controllerDevice != pico::ControllerDevice::Unknown) {
        return *frame.controllerDevice;
    }
    return choice.input ? choice.controller : frame.controllerDevice.value_or(pico::ControllerDevice::Unknown);
}

xr::XRNode Node(std::size_t i) { return i == 0 ? xr::XRNode::LeftHand : xr::XRNode::RightHand; }

}  // namespace

// Ends the hover still open, so that no target stays hovered by a pointer that is gone.
XrHeadset::~XrHeadset() {
    if (xr::HoverTarget* old = _pointed.Get()) {
        old->EndHover(kXrPointer);
    }
}

void XrHeadset::Apply(Engine& engine, const XrFrameInput& frame, const PicoChoice& choice) {
    // A frame without tracking keeps the last pose, as the SDK's rig does.
    if (frame.head.valid) {
        _head = frame.head;
    }
    HeadRays::PlaceHead(engine, _head.position, _head.rotation);
    PointRays(engine, frame);
    ApplyPico(engine, frame, choice);
}

void XrHeadset::PointRays(Engine& engine, const XrFrameInput& frame) {
    // Cast from the stored pose, not from this frame's, so the gaze holds its place while tracking
    // is out.
    meta::RayInteractable* gazed = HeadRays::FirstHit(engine, _head.position, _head.rotation * Vec3::Forward());
    _gazed = gazed;
    const TrackedPose& right = frame.controllers[1].aim;
    meta::RayInteractable* aimed =
        right.valid ? HeadRays::FirstHit(engine, right.position, right.rotation * Vec3::Forward()) : nullptr;
    // Set even when both are nullptr, so that a lost aim or an empty gaze reaches the hover as
    // well.
    _hover.Set(engine, gazed, aimed);
    const TrackedPose& left = frame.controllers[0].aim;
    xr::HoverTarget* pointed =
        left.valid ? HeadRays::FirstHoverHit(engine, left.position, left.rotation * Vec3::Forward()) : nullptr;
    // Still on the same target, or still on none: BeginHover is not repeated, so each one is
    // matched by a single EndHover.
    if (pointed == _pointed.Get()) {
        return;
    }
    // The old target is let go before the new one is entered, since both calls carry the same
    // pointer id.
    if (xr::HoverTarget* old = _pointed.Get()) {
        old->EndHover(kXrPointer);
    }
    _pointed = pointed;
    if (pointed) {
        pointed->BeginHover(kXrPointer);
    }
}

void XrHeadset::ApplyPico(Engine& engine, const XrFrameInput& frame, const PicoChoice& choice) const {
    // One tracked hand is enough to make hand tracking the active input for the whole system.
    const bool handTracked = frame.hands[0].active || frame.hands[1].active;
    for (std::size_t i = 0; i < 2; ++i) {
        const ControllerFrame& c = frame.controllers[i];
        // A tracked hand goes before a valid grip on the same side; its buttons are left unset, as
        // pinches go to the hand component in ApplyHand.
        if (frame.hands[i].active) {
            xr::InputDeviceState s;
            s.isTracked = true;
            s.devicePosition = frame.hands[i].joints[0].position;
            s.deviceRotation = frame.hands[i].joints[0].rotation;
            xr::InputDevices::Connect(Node(i), s);
        } else if (c.grip.valid) {
            xr::InputDeviceState s;
            s.isTracked = true;
            s.devicePosition = c.grip.position;
            s.deviceRotation = c.grip.rotation;
            // The analogue values become buttons at the threshold: 0.5 is pressed, 0.49 is not.
            s.gripButton = c.squeeze >= kPressed;
            s.triggerButton = c.select >= kPressed;
            xr::InputDevices::Connect(Node(i), s);
        } else {
            xr::InputDevices::Disconnect(Node(i));
        }
    }
    if (!handTracked && !choice.input && !frame.controllerDevice) {
        return;  // no PICO input in use: nothing of the PICO SDK to report
    }
    pico::PicoSystemState& system = pico::PicoSettings::Simulated();
    system.handTrackingEnabled = true;
    system.activeInputDevice =
        handTracked ? pico::ActiveInputDevice::HandTracking : pico::ActiveInputDevice::Controller;
    system.controllerDevice = ControllerDevice(frame, choice);
    for (pico::HandTracking& hand : engine.Live<pico::HandTracking>()) {
        // Any type but HandLeft takes the right side's data.
        const std::size_t i = hand.handType == pico::HandType::HandLeft ? 0 : 1;
        ApplyHand(hand, frame.hands[i], frame.controllers[i].aim);
    }
}

// An untracked hand loses its pinch and its ray but keeps the joints where they last were.
void XrHeadset::ApplyHand(pico::HandTracking& hand, const HandFrame& tracked, const TrackedPose& aim) {
    hand.computed = tracked.active;
    hand.aimRayValid = tracked.active;
    if (!tracked.active) {
        hand.pinching = false;
        hand.pinchStrength = 0.0f;
        return;
    }
    for (int j = 0; j < pico::HandTracking::JointCount; ++j) {
        // A hand may lack some joints; those are passed over.
        if (Transform* joint = hand.Joint(j)) {
            joint->localPosition = tracked.joints[static_cast<std::size_t>(j)].position;
            joint->localRotation = tracked.joints[static_cast<std::size_t>(j)].rotation;
        }
    }
    hand.pinchStrength =
        pico::HandPinch::Strength(tracked.joints[static_cast<int>(pico::HandJoint::ThumbTip)].position,
                                  tracked.joints[static_cast<int>(pico::HandJoint::IndexTip)].position);
    hand.pinching = hand.pinchStrength >= pico::HandPinch::Made;
    const TrackedPose& palm = tracked.joints[static_cast<int>(pico::HandJoint::Palm)];
    // Without an aim pose the ray starts at the palm, so aimRayValid holds for every tracked hand.
    hand.aimRayPose =
        aim.valid ? pico::HandPose{aim.position, aim.rotation} : pico::HandPose{palm.position, palm.rotation};
}

}  // namespace obl::openxr
