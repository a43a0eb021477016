#pragma once
// The XR rendering settings: which XR device is loaded, whether XR rendering
// is on, and the size and scaling of one eye's render target. Process-wide.
// On the desktop no device is loaded (empty name, off, sizes 0, scales 1)
// unless the host or a test fills in a headset's values. Main thread only.

#include <string>

namespace obl::xr {

struct XRSettings {
    std::string loadedDeviceName;
    bool enabled = false;
    /// One eye's render target in pixels; 0 without a device.
    int eyeTextureWidth = 0;
    int eyeTextureHeight = 0;
    float eyeTextureResolutionScale = 1.0f;
    float renderViewportScale = 1.0f;

    /// The process's settings, for reading and (host, tests) writing.
    static XRSettings& Current();
    /// Back to the desktop's "no device" values.
    static void Reset() { Current() = XRSettings{}; }
};

}  // namespace obl::xr
