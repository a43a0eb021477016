#pragma once
// The engine's XR input devices by node. On a headset the runtime connects
// them; on the desktop nothing is connected unless the host or a test
// connects a simulated device. Main thread only.

#include "platform/xr/InputDevice.h"

namespace obl::xr {

class InputDevices {
public:
    InputDevices() = delete;

    /// A snapshot of the device at `node`; not valid when none is connected.
    /// Take a fresh one each frame.
    static InputDevice GetDeviceAtNode(XRNode node);

    // --- simulation (host, tests) -------------------------------------------
    /// Connects a device at `node`, or replaces what it reports.
    static void Connect(XRNode node, InputDeviceState state);
    static void Disconnect(XRNode node);
    /// Disconnects every device: the desktop's state.
    static void Reset();
};

}  // namespace obl::xr
