#include "platform/xr/InputDevices.h"

#include <array>
#include <optional>

namespace obl::xr {

namespace {
std::array<std::optional<InputDeviceState>, 2>& Devices() {
    static std::array<std::optional<InputDeviceState>, 2> devices;
    return devices;
}
std::optional<InputDeviceState>& At(XRNode node) { return Devices()[node == XRNode::LeftHand ? 0 : 1]; }
}  // namespace

InputDevice InputDevices::GetDeviceAtNode(XRNode node) {
    const auto& state = At(node);
    return state ? InputDevice(*state) : InputDevice();
}

void InputDevices::Connect(XRNode node, InputDeviceState state) { At(node) = state; }

void InputDevices::Disconnect(XRNode node) { At(node).reset(); }

void InputDevices::Reset() {
    for (auto& d : Devices()) {
        d.reset();
    }
}

}  // namespace obl::xr
