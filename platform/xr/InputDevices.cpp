/*
 * Holds one optional device state per hand for the whole process, where an empty slot means not
 * connected. Reading copies the state into a new InputDevice, so a device fetched earlier keeps
 * its values after Connect, Disconnect or Reset.
 */
#include "platform/xr/InputDevices.h"

#include <array>
#include <optional>

#include "engine/ThreadCheck.h"

namespace obl::xr {

namespace {
std::array<std::optional<InputDeviceState>, 2>& Devices() {
    static std::array<std::optional<InputDeviceState>, 2> devices;
    return devices;
}
// LeftHand uses slot 0; any other node value uses slot 1.
std::optional<InputDeviceState>& At(XRNode node) { return Devices()[node == XRNode::LeftHand ? 0 : 1]; }
}  // namespace

InputDevice InputDevices::GetDeviceAtNode(XRNode node) {
    OBL_ASSERT_MAIN_THREAD();
    const auto& state = At(node);
    return state ? InputDevice(*state) : InputDevice();
}

void InputDevices::Connect(XRNode node, InputDeviceState state) {
    OBL_ASSERT_MAIN_THREAD();
    At(node) = state;
}

void InputDevices::Disconnect(XRNode node) {
    OBL_ASSERT_MAIN_THREAD();
    At(node).reset();
}

void InputDevices::Reset() {
    OBL_ASSERT_MAIN_THREAD();
    for (auto& d : Devices()) {
        d.reset();
    }
}

}  // namespace obl::xr
