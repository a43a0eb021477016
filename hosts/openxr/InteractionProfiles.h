#pragma once
// The controllers of both makers as the app binds them: for each interaction
// profile its path, the extension it needs (none for the core ones), the
// PICO controller type it means, and which of its inputs feed the app's four
// actions. The vendor profiles' names come from their registered extensions
// (XR_BD_controller_interaction, XR_META_touch_controller_plus,
// XR_FB_touch_controller_pro, XR_EXT_hand_interaction), which the system's
// OpenXR headers do not carry yet; only their names and paths are needed.

#include <functional>
#include <string_view>
#include <vector>

#include "platform/pico/PicoSettings.h"

namespace obl::openxr {

enum class AppAction { Grip, Aim, Select, Squeeze };

struct ProfileBinding {
    AppAction action;
    /// Below /user/hand/left and /user/hand/right.
    const char* component;
};

struct InteractionProfile {
    const char* path;
    /// nullptr: in the core.
    const char* extension;
    pico::ControllerDevice device;
    std::vector<ProfileBinding> bindings;
};

class InteractionProfiles {
public:
    /// Every profile the app knows, in the order they are suggested.
    static const std::vector<InteractionProfile>& Known();
    /// The extensions to enable where the runtime offers them.
    static std::vector<const char*> Extensions();
    /// The profiles to suggest with these extensions enabled.
    static std::vector<const InteractionProfile*> Suggested(const std::function<bool(const char*)>& enabled);
    /// The PICO controller type of a profile the runtime reports: PICO 4,
    /// Neo 3, or Unknown for every other (and for none).
    static pico::ControllerDevice DeviceOf(std::string_view path);
};

}  // namespace obl::openxr
