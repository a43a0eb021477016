#pragma once
// What the runtime reported for one frame, in the engine's coordinates and
// the app's reference space (y up from the floor): the head, each hand's
// controller poses and values, and each tracked hand's 26 joints in
// XR_EXT_hand_tracking's order (the PICO hand component's order too).

#include <array>
#include <optional>

#include "engine/Math.h"
#include "platform/pico/PicoSettings.h"

namespace obl::openxr {

struct TrackedPose {
    bool valid = false;
    Vec3 position = Vec3::Zero();
    Quat rotation = Quat::Identity();
};

struct ControllerFrame {
    TrackedPose grip;
    TrackedPose aim;
    /// select (simple controller) or trigger (touch-style), 0 … 1.
    float select = 0.0f;
    /// squeeze, 0 … 1; the simple controller has none.
    float squeeze = 0.0f;
};

struct HandFrame {
    static constexpr int JointCount = 26;
    bool active = false;
    std::array<TrackedPose, JointCount> joints{};
};

/// 0 left, 1 right.
struct XrFrameInput {
    TrackedPose head;
    std::array<ControllerFrame, 2> controllers{};
    std::array<HandFrame, 2> hands{};
    /// The PICO controller type of the interaction profile the runtime
    /// reports (the right hand's, else the left's); absent while it reports none.
    std::optional<pico::ControllerDevice> controllerDevice;
};

}  // namespace obl::openxr
