/*
 * Reads typed features out of a device snapshot. A value is absent either because there is no
 * state at all or because that field of the state is empty, and the caller gets nullopt for both.
 */
#include "platform/xr/InputDevice.h"

namespace obl::xr {

const char* ToString(XRNode node) { return node == XRNode::LeftHand ? "LeftHand" : "RightHand"; }

std::optional<bool> InputDevice::TryGetFeatureValue(InputFeatureUsage<bool> usage) const {
    if (!_state) {
        return std::nullopt;
    }
    switch (usage.feature) {
        case InputFeature::IsTracked:
            return _state->isTracked;
        case InputFeature::GripButton:
            return _state->gripButton;
        case InputFeature::TriggerButton:
            return _state->triggerButton;
        // A bool usage built by hand around a feature of another type, such as DevicePosition,
        // reads as absent.
        default:
            return std::nullopt;
    }
}

std::optional<Vec3> InputDevice::TryGetFeatureValue(InputFeatureUsage<Vec3> usage) const {
    if (!_state || usage.feature != InputFeature::DevicePosition) {
        return std::nullopt;
    }
    return _state->devicePosition;
}

std::optional<Quat> InputDevice::TryGetFeatureValue(InputFeatureUsage<Quat> usage) const {
    if (!_state || usage.feature != InputFeature::DeviceRotation) {
        return std::nullopt;
    }
    return _state->deviceRotation;
}

}  // namespace obl::xr
