/*
 * Translates the simulated headset's user into the OpenXR remote's terms. From builds a fresh
 * state out of the head pose and both hands, each aimed at its own target, and Pico reports the
 * matching input device and controller type. Applied then has the simulated input traced against
 * the engine.
 */
#include "hosts/common/RemoteUser.h"

#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "hosts/common/SimulatedHeadset.h"

namespace obl::app {

namespace {

/// Held low and pointing down, so that an idle controller's ray hovers nothing.
Quat Pointing(Vec3 from, const Component* target) {
    if (target) {
        const Vec3 d = target->transform().position() - from;
        // Below a millionth of a unit apart (1e-12 is the squared length) there is no usable
        // direction, so the downward pose is used.
        if (d.SqrMagnitude() > 1e-12f) {
            return Quat::LookRotation(d, Vec3::Up());
        }
    }
    return Quat::Euler(90.0f, 0.0f, 0.0f);
}

openxr::RemoteController Controller(const SimulatedPicoInput& pico, HandSide side, const Component* target) {
    openxr::RemoteController c;
    c.position = pico.Position(side);
    c.rotation = Pointing(c.position, target);
    // Mode() may be empty; that compares unequal to Hands and takes the controller path below.
    if (pico.Mode() == InputMode::Hands) {
        c.handTracking = true;
        const SimulatedHand& hand = pico.Hand(side);
        switch (hand.gesture) {
            case HandGesture::Fist:
                c.curl.fill(hand.strength);
                break;
            case HandGesture::Pinch:
                // Thumb and index towards each other; the others stay open.
                c.curl[3] = hand.strength * 0.5f;
                // A full pinch of strength 1 gives 0.5 in these two entries, where a full fist
                // gives 1 in every entry.
                c.curl[4] = hand.strength * 0.5f;
                break;
            case HandGesture::Open:
                break;
        }
        // Returning here leaves trigger and squeeze at their defaults for a tracked hand.
        return c;
    }
    const SimulatedController& held = pico.Controller(side);
    c.trigger = held.trigger ? 1.0f : 0.0f;
    c.squeeze = held.grip ? 1.0f : 0.0f;
    return c;
}

}  // namespace

openxr::RemoteState RemoteUser::From(const SimulatedHeadset& user) {
    openxr::RemoteState state;
    state.headPosition = user.position();
    state.headRotation = user.rotation();
    state.left = Controller(user.Pico(), HandSide::Left, user.XrAimed());
    state.right = Controller(user.Pico(), HandSide::Right, user.Aimed());
    return state;
}

openxr::PicoChoice RemoteUser::Pico() const {
    const SimulatedPicoInput& pico = _user.Pico();
    openxr::PicoChoice choice;
    // With no active mode, choice.input keeps its default instead of naming a device.
    if (const std::optional<InputMode> mode = pico.Mode()) {
        choice.input =
            *mode == InputMode::Hands ? pico::ActiveInputDevice::HandTracking : pico::ActiveInputDevice::Controller;
    }
    choice.controller =
        pico.Model() == HeadsetModel::Neo3 ? pico::ControllerDevice::Neo3 : pico::ControllerDevice::PICO4;
    return choice;
}

void RemoteUser::Applied(Engine& engine) { _user.Pico().TraceInput(engine); }

}  // namespace obl::app
