#pragma once
// The app's input through OpenXR: one action set with grip and aim poses,
// select and squeeze for both hands, suggested for every profile of
// InteractionProfiles the runtime can take; the profile the runtime reports
// per hand, once it says it changed; and, where the runtime offers
// XR_EXT_hand_tracking, a hand tracker per hand. Main thread only.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <openxr/openxr.h>

#include "base/Result.h"
#include "hosts/openxr/XrFrameInput.h"

namespace obl::openxr {

class XrInput {
public:
    /// Creates the actions, suggests the bindings of the profiles whose
    /// extension is `enabled` and attaches them; fails when the runtime
    /// refused.
    static Result<std::unique_ptr<XrInput>> Create(XrInstance instance, XrSession session, bool handTracking,
                                                   const std::function<bool(const char*)>& enabled);
    XrInput() = default;
    ~XrInput();
    XrInput(const XrInput&) = delete;
    XrInput& operator=(const XrInput&) = delete;

    /// Syncs the actions (only while focused; else nothing is pressed) and
    /// locates everything in `space` at `time`.
    void Read(XrSpace space, XrTime time, bool focused, XrFrameInput& frame);
    bool HandTracking() const { return _hands[0] != XR_NULL_HANDLE; }
    /// On XrEventDataInteractionProfileChanged: reads each hand's profile
    /// and logs the ones that changed.
    void ProfileChanged();
    /// Each hand's current profile path, empty for none.
    const std::array<std::string, 2>& Profiles() const { return _profiles; }

private:
    Result<void> MakeActions();
    Result<void> Suggest(const std::function<bool(const char*)>& enabled);
    Result<void> Attach();
    Result<void> MakeHandTrackers();
    void ReadController(int hand, XrSpace space, XrTime time, bool focused, ControllerFrame& out);
    void ReadHand(int hand, XrSpace space, XrTime time, HandFrame& out);
    float FloatState(XrAction action, int hand) const;

    XrSession _session = XR_NULL_HANDLE;
    XrActionSet _set = XR_NULL_HANDLE;
    XrAction _grip = XR_NULL_HANDLE;
    XrAction _aim = XR_NULL_HANDLE;
    XrAction _select = XR_NULL_HANDLE;
    XrAction _squeeze = XR_NULL_HANDLE;
    XrInstance _instance = XR_NULL_HANDLE;
    std::array<XrPath, 2> _handPaths{};
    std::array<std::string, 2> _profiles;
    std::array<XrSpace, 2> _gripSpaces{XR_NULL_HANDLE, XR_NULL_HANDLE};
    std::array<XrSpace, 2> _aimSpaces{XR_NULL_HANDLE, XR_NULL_HANDLE};
    std::array<XrHandTrackerEXT, 2> _hands{XR_NULL_HANDLE, XR_NULL_HANDLE};
    PFN_xrCreateHandTrackerEXT _createHand = nullptr;
    PFN_xrDestroyHandTrackerEXT _destroyHand = nullptr;
    PFN_xrLocateHandJointsEXT _locateHand = nullptr;
};

}  // namespace obl::openxr
