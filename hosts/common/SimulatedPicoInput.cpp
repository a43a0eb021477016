/*
 * Holds the state of two simulated hands and two controllers and copies it into the places where
 * PICO code reads its input. The setters change just the stored state; Apply publishes it to the
 * system settings, the device at each hand node and the scene's hand components. Which half is
 * published depends on the input mode, and until one is set Apply does nothing but trace. Tracing
 * compares each control's select state with the last one logged for that side.
 */
#include "hosts/common/SimulatedPicoInput.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "device/PicoHandSteuerung.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Transform.h"
#include "platform/pico/HandTracking.h"
#include "platform/xr/InputDevices.h"

namespace obl::app {

namespace {

using pico::HandJoint;

constexpr std::array kSides{HandSide::Left, HandSide::Right};

xr::XRNode NodeOf(HandSide side) { return side == HandSide::Left ? xr::XRNode::LeftHand : xr::XRNode::RightHand; }

HandSide SideOf(const pico::HandTracking& hand) {
    return hand.handType == pico::HandType::HandLeft ? HandSide::Left : HandSide::Right;
}

HandSide SideOf(const PicoHandSteuerung& control) { return control.IstLinkeHand() ? HandSide::Left : HandSide::Right; }

/// A tracked device; the hands always look ahead, a controller as aimed.
xr::InputDeviceState Tracked(Vec3 position, Quat rotation = Quat::Identity()) {
    xr::InputDeviceState s;
    s.isTracked = true;
    s.devicePosition = position;
    s.deviceRotation = rotation;
    return s;
}

/// " grab point X Y Z" (world, cm precision), empty without a grab point.
std::string GrabPointText(const PicoHandSteuerung& control) {
    const Transform* grip = control.greifpunkt.Get();
    if (!grip) {
        return "";
    }
    const Vec3 p = grip->position();
    char text[80];
    std::snprintf(text, sizeof text, ", grab point %.2f %.2f %.2f", p.x, p.y, p.z);
    return text;
}

}  // namespace

const char* ToString(HandSide side) { return side == HandSide::Left ? "left" : "right"; }

// The device table is reached through static calls and is not owned by this object, so it is reset
// on construction and again on destruction; otherwise connected devices would outlast the
// simulation.
SimulatedPicoInput::SimulatedPicoInput() { xr::InputDevices::Reset(); }

SimulatedPicoInput::~SimulatedPicoInput() { xr::InputDevices::Reset(); }

void SimulatedPicoInput::AimController(HandSide side, Vec3 target) {
    SimulatedController& c = Controller(side);
    const Vec3 d = target - c.position;
    // A target within 0.0001 units of the controller (squared, 1e-8) gives no usable direction, so
    // the previous rotation stays.
    if (d.SqrMagnitude() > 1e-8f) {
        c.rotation = Quat::LookRotation(d, Vec3::Up());
    }
}

void SimulatedPicoInput::SetGesture(HandSide side, HandGesture gesture, float strength) {
    SimulatedHand& hand = Hand(side);
    hand.gesture = gesture;
    // An open hand stores strength 0 whatever was passed; other gestures are clamped to 0 … 1.
    hand.strength = gesture == HandGesture::Open ? 0.0f : Clamp01(strength);
}

void SimulatedPicoInput::SetButton(HandSide side, ControllerButton button, bool down) {
    (button == ControllerButton::Grip ? Controller(side).grip : Controller(side).trigger) = down;
}

void SimulatedPicoInput::SetJointCount(HandSide side, int count) {
    Hand(side).jointCount = std::clamp(count, 0, pico::HandTracking::JointCount);
}

void SimulatedPicoInput::MoveTo(HandSide side, Vec3 position) {
    // An unset mode compares unequal to Hands, so before a scenario picks an input this moves the
    // controller. Hold, Position and Holding fall to the controller in the same way.
    if (_mode == InputMode::Hands) {
        PlaceHand(side, position);
    } else {
        PlaceController(side, position);
    }
}

void SimulatedPicoInput::Hold(HandSide side, bool hold) {
    if (_mode == InputMode::Hands) {
        SetGesture(side, hold ? HandGesture::Fist : HandGesture::Open, 1.0f);
    } else {
        SetButton(side, ControllerButton::Grip, hold);
    }
}

Vec3 SimulatedPicoInput::Position(HandSide side) const {
    return _mode == InputMode::Hands ? Hand(side).position : Controller(side).position;
}

bool SimulatedPicoInput::Holding(HandSide side) const {
    if (_mode != InputMode::Hands) {
        return Controller(side).grip || Controller(side).trigger;
    }
    const SimulatedHand& hand = Hand(side);
    switch (hand.gesture) {
        case HandGesture::Fist:
            // The fist is judged by the threshold PicoHandSteuerung itself declares: a partial
            // fist counts once its ratio drops below SchwelleZu, not as soon as the gesture is
            // set.
            return HandSkeleton::FistRatioAt(hand.strength) < PicoHandSteuerung::SchwelleZu;
        case HandGesture::Pinch:
            // The same limit decides the pinching flag in ApplyHand.
            return hand.strength >= HandSkeleton::PinchMade;
        case HandGesture::Open:
            break;
    }
    return false;
}

void SimulatedPicoInput::Apply(Engine& engine) {
    // Tracing comes first, while the controls still hold what they made of the previous input, and
    // it runs even when no mode is set.
    TraceInput(engine);
    if (!_mode) {
        return;  // a plain desktop: no PICO to report
    }
    ApplySystem();
    ApplyDevices();
    for (pico::HandTracking& hand : engine.Live<pico::HandTracking>()) {
        ApplyHand(hand);
    }
}

void SimulatedPicoInput::TraceInput(Engine& engine) {
    for (PicoHandSteuerung& control : engine.Live<PicoHandSteuerung>()) {
        // A disabled control is passed over and its side's last trace stays, so once enabled again
        // it is compared with the state logged before.
        if (control.isActiveAndEnabled()) {
            TraceSelect(control);
        }
    }
}

void SimulatedPicoInput::TraceSelect(const PicoHandSteuerung& control) {
    const xr::InteractionState& select = control.currentControllerState().selectInteractionState;
    Trace& last = _traced[Index(SideOf(control))];
    // Two decimals are what the line shows; smaller changes are noise.
    if (select.active == last.pressed && std::lround(select.value * 100) == std::lround(last.value * 100)) {
        return;
    }
    last = {select.active, select.value};
    char text[96];
    std::snprintf(text, sizeof text, "obl: PICO %s: select %s, value %.2f", ToString(control.seite),
                  select.active ? "down" : "up", static_cast<double>(select.value));
    Log::Info(text + GrabPointText(control), &control);
}

void SimulatedPicoInput::ApplySystem() const {
    pico::PicoSystemState& system = pico::PicoSettings::Simulated();
    system.handTrackingEnabled = true;
    system.activeInputDevice =
        _mode == InputMode::Hands ? pico::ActiveInputDevice::HandTracking : pico::ActiveInputDevice::Controller;
    system.controllerDevice =
        _model == HeadsetModel::Neo3 ? pico::ControllerDevice::Neo3 : pico::ControllerDevice::PICO4;
}

void SimulatedPicoInput::ApplyDevices() const {
    for (const HandSide side : kSides) {
        if (_mode == InputMode::Hands) {
            // In hand mode the buttons keep their defaults, so a grip held on the stored
            // controller does not show through the hand's device.
            xr::InputDevices::Connect(NodeOf(side), Tracked(Hand(side).position));
            continue;
        }
        const SimulatedController& controller = Controller(side);
        xr::InputDeviceState s = Tracked(controller.position, controller.rotation);
        s.gripButton = controller.grip;
        s.triggerButton = controller.trigger;
        xr::InputDevices::Connect(NodeOf(side), s);
    }
}

void SimulatedPicoInput::ApplyHand(pico::HandTracking& hand) const {
    const SimulatedHand& simulated = Hand(SideOf(hand));
    // The limit is applied only when the joint count differs, not on every frame.
    if (hand.handJoints.size() != static_cast<std::size_t>(simulated.jointCount)) {
        hand.LimitJoints(simulated.jointCount);
    }
    const bool tracked = _mode == InputMode::Hands;
    hand.computed = tracked;
    hand.aimRayValid = tracked;
    // Leaving hand mode clears the pinch, so one made earlier does not linger on the component.
    // The joints are not moved and keep their last pose.
    if (!tracked) {
        hand.pinching = false;
        hand.pinchStrength = 0.0f;
        return;
    }
    const HandSkeleton::Joints joints = HandSkeleton::Pose(SideOf(hand), simulated.gesture, simulated.strength);
    for (int i = 0; i < pico::HandTracking::JointCount; ++i) {
        // The loop covers the full skeleton even when fewer joints are handed out, so a joint that
        // comes back null is skipped.
        if (Transform* joint = hand.Joint(i)) {
            // The skeleton's joints are offsets from the hand's place, so moving the hand shifts
            // the whole pose without changing its shape.
            joint->localPosition = simulated.position + joints[static_cast<std::size_t>(i)];
            joint->localRotation = Quat::Identity();
        }
    }
    // The pinch is measured between the posed thumb and index tips, not taken from the gesture's
    // strength, so a fist or an open hand reports whatever its tips give. It reads the computed
    // pose, so a reduced joint count does not affect it.
    hand.pinchStrength = HandSkeleton::PinchStrength(joints[static_cast<int>(HandJoint::ThumbTip)],
                                                     joints[static_cast<int>(HandJoint::IndexTip)]);
    hand.pinching = hand.pinchStrength >= HandSkeleton::PinchMade;
    hand.aimRayPose = {simulated.position + HandSkeleton::AimOrigin(SideOf(hand)), Quat::Identity()};
}

}  // namespace obl::app
