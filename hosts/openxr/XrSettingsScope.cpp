/*
 * Copies the host's system name, first eye's size and scale into the shared XR settings, and
 * resets them on destruction, with no copy kept of earlier values.
 */
#include "hosts/openxr/XrSettingsScope.h"

#include "hosts/openxr/XrHost.h"
#include "platform/xr/XRSettings.h"

namespace obl::openxr {

XrSettingsScope::XrSettingsScope(const XrHost& host) {
    xr::XRSettings& s = xr::XRSettings::Current();
    s.loadedDeviceName = host.SystemName();
    s.enabled = true;
    s.eyeTextureWidth = host.Eyes()[0].width;
    s.eyeTextureHeight = host.Eyes()[0].height;
    s.eyeTextureResolutionScale = host.Scale();
}

XrSettingsScope::~XrSettingsScope() { xr::XRSettings::Reset(); }

}  // namespace obl::openxr
