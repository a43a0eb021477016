#pragma once
// What the XR framework's settings say during an OpenXR run: the runtime's
// system and its real swapchain size, so that the picture-quality line
// reports what is drawn. Puts the settings back at the end of the run.

namespace obl::openxr {

class XrHost;

class XrSettingsScope {
public:
    explicit XrSettingsScope(const XrHost& host);
    ~XrSettingsScope();
    XrSettingsScope(const XrSettingsScope&) = delete;
    XrSettingsScope& operator=(const XrSettingsScope&) = delete;
};

}  // namespace obl::openxr
