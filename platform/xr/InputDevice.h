#pragma once
// The engine's XR input device at a node (one hand): a snapshot of its
// validity and feature values, as GetDeviceAtNode hands it out. A device that
// is not valid has no features. Main thread only.

#include <optional>

#include "engine/Math.h"

namespace obl::xr {

enum class XRNode { LeftHand, RightHand };

/// "LeftHand" or "RightHand".
const char* ToString(XRNode node);

enum class InputFeature { IsTracked, DevicePosition, DeviceRotation, GripButton, TriggerButton };

/// A feature together with the type of its value, so that reading it is typed.
template <class T>
struct InputFeatureUsage {
    InputFeature feature;
};

/// The features the app reads.
namespace CommonUsages {
inline constexpr InputFeatureUsage<bool> isTracked{InputFeature::IsTracked};
inline constexpr InputFeatureUsage<Vec3> devicePosition{InputFeature::DevicePosition};
inline constexpr InputFeatureUsage<Quat> deviceRotation{InputFeature::DeviceRotation};
inline constexpr InputFeatureUsage<bool> gripButton{InputFeature::GripButton};
inline constexpr InputFeatureUsage<bool> triggerButton{InputFeature::TriggerButton};
}  // namespace CommonUsages

/// What a connected device reports; an absent value is a feature the device
/// does not offer (or cannot read right now).
struct InputDeviceState {
    std::optional<bool> isTracked;
    std::optional<Vec3> devicePosition;
    std::optional<Quat> deviceRotation;
    std::optional<bool> gripButton;
    std::optional<bool> triggerButton;
};

class InputDevice {
public:
    /// No device: not valid, no features.
    InputDevice() = default;
    /// A connected device reporting `state`.
    explicit InputDevice(InputDeviceState state) : _state(state) {}

    bool isValid() const { return _state.has_value(); }

    /// The feature's value, or nullopt when the device is not valid or does
    /// not offer the feature.
    std::optional<bool> TryGetFeatureValue(InputFeatureUsage<bool> usage) const;
    std::optional<Vec3> TryGetFeatureValue(InputFeatureUsage<Vec3> usage) const;
    std::optional<Quat> TryGetFeatureValue(InputFeatureUsage<Quat> usage) const;

private:
    std::optional<InputDeviceState> _state;
};

}  // namespace obl::xr
