/*
 * One table holds what the app knows of each controller profile, and the lookups read from it:
 * Suggested narrows it to what the enabled extensions allow, DeviceOf finds a row by its path. The
 * table is built on first use and never changed afterwards. Extensions is a separate list that has
 * to be kept in step with it by hand.
 */
#include "hosts/openxr/InteractionProfiles.h"

namespace obl::openxr {

namespace {

constexpr const char* kPicoControllers = "XR_BD_controller_interaction";
constexpr const char* kTouchPlus = "XR_META_touch_controller_plus";
constexpr const char* kTouchPro = "XR_FB_touch_controller_pro";
constexpr const char* kHandInteraction = "XR_EXT_hand_interaction";

/// Trigger selects, the grip button squeezes: the touch-style controllers of both makers.
std::vector<ProfileBinding> TouchStyle() {
    return {{AppAction::Grip, "/input/grip/pose"},
            {AppAction::Aim, "/input/aim/pose"},
            {AppAction::Select, "/input/trigger/value"},
            {AppAction::Squeeze, "/input/squeeze/value"}};
}

std::vector<InteractionProfile> MakeKnown() {
    using pico::ControllerDevice;
    // The order here is the order of suggestion. The simple controller has no squeeze input, so
    // its row leaves that action unbound.
    return {
        {"/interaction_profiles/khr/simple_controller",
         nullptr,
         ControllerDevice::Unknown,
         {{AppAction::Grip, "/input/grip/pose"},
          {AppAction::Aim, "/input/aim/pose"},
          {AppAction::Select, "/input/select/click"}}},
        {"/interaction_profiles/oculus/touch_controller", nullptr, ControllerDevice::Unknown, TouchStyle()},
        {"/interaction_profiles/meta/touch_controller_plus", kTouchPlus, ControllerDevice::Unknown, TouchStyle()},
        {"/interaction_profiles/facebook/touch_controller_pro", kTouchPro, ControllerDevice::Unknown, TouchStyle()},
        {"/interaction_profiles/bytedance/pico4_controller", kPicoControllers, ControllerDevice::PICO4, TouchStyle()},
        {"/interaction_profiles/bytedance/pico_neo3_controller", kPicoControllers, ControllerDevice::Neo3,
         TouchStyle()},
        // A pinch selects and a closed hand squeezes, as on the controllers.
        {"/interaction_profiles/ext/hand_interaction_ext",
         kHandInteraction,
         ControllerDevice::Unknown,
         {{AppAction::Grip, "/input/grip/pose"},
          {AppAction::Aim, "/input/aim/pose"},
          {AppAction::Select, "/input/pinch_ext/value"},
          {AppAction::Squeeze, "/input/grasp_ext/value"}}},
    };
}

}  // namespace

const std::vector<InteractionProfile>& InteractionProfiles::Known() {
    // Built once and kept until the program ends, so the pointers that Suggested hands out into it
    // stay valid.
    static const std::vector<InteractionProfile> known = MakeKnown();
    return known;
}

std::vector<const char*> InteractionProfiles::Extensions() {
    // Each name stands once, though two profiles share the PICO one. A row that needs a further
    // extension needs its name here too, or the extension is not asked for.
    return {kPicoControllers, kTouchPlus, kTouchPro, kHandInteraction};
}

std::vector<const InteractionProfile*> InteractionProfiles::Suggested(const std::function<bool(const char*)>& enabled) {
    std::vector<const InteractionProfile*> out;
    for (const InteractionProfile& profile : Known()) {
        // The null test comes first, so the callback is never called for a core profile.
        if (!profile.extension || enabled(profile.extension)) {
            out.push_back(&profile);
        }
    }
    return out;
}

pico::ControllerDevice InteractionProfiles::DeviceOf(std::string_view path) {
    for (const InteractionProfile& profile : Known()) {
        // Compares the text, not the pointers, and must match in full.
        if (path == profile.path) {
            return profile.device;
        }
    }
    return pico::ControllerDevice::Unknown;
}

}  // namespace obl::openxr
