#pragma once
// What an XR controller reports to the interaction framework each frame: its
// pose and which parts of it are tracked, and its three interaction inputs.

#include "engine/Math.h"
#include "platform/xr/InteractionState.h"

namespace obl::xr {

/// Which parts of the pose in the state are valid and drive the controller's
/// transform. Flags; combine with |.
enum class InputTrackingState : unsigned { None = 0, Position = 1, Rotation = 2, All = 3 };

constexpr InputTrackingState operator|(InputTrackingState a, InputTrackingState b) {
    return static_cast<InputTrackingState>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr InputTrackingState operator&(InputTrackingState a, InputTrackingState b) {
    return static_cast<InputTrackingState>(static_cast<unsigned>(a) & static_cast<unsigned>(b));
}
constexpr bool HasFlag(InputTrackingState flags, InputTrackingState flag) {
    return (flags & flag) == flag && flag != InputTrackingState::None;
}

class XRControllerState {
public:
    /// Real time of the last tracking update (seconds since start).
    double time = 0.0;
    InputTrackingState inputTrackingState = InputTrackingState::None;
    /// The device is tracked (even when its pose does not drive the transform).
    bool isTracked = false;
    /// Local pose for the controller's transform, used as the flags say.
    Vec3 position = Vec3::Zero();
    Quat rotation = Quat::Identity();

    InteractionState selectInteractionState;
    InteractionState activateInteractionState;
    InteractionState uiPressInteractionState;

    /// Clears the per-frame edge flags of all three interaction states.
    void ResetFrameDependentStates() {
        selectInteractionState.ResetFrameDependent();
        activateInteractionState.ResetFrameDependent();
        uiPressInteractionState.ResetFrameDependent();
    }
};

}  // namespace obl::xr
