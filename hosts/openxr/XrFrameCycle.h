#pragma once
// What the results of a frame's OpenXR calls mean for the run. Every success
// code is success: XR_SESSION_LOSS_PENDING from any of them ends the run as
// the session's LOSS_PENDING state does (a clean end), XR_FRAME_DISCARDED
// from xrBeginFrame only says that the runtime dropped the frame begun
// before, the one just begun goes on. A failing call ends the run as the
// runtime having gone away, except xrLocateViews short of a lost session:
// then, as when a view's orientation or position is not valid, the frame
// submits no layer and the views stay the last good ones, never a zero
// field of view. Main thread only.

#include <array>
#include <optional>
#include <string>

#include "hosts/openxr/XrFrameCalls.h"

namespace obl::openxr {

/// Why the frame loop stops.
struct FrameStop {
    /// The runtime is taking the session away: the run ends, successfully.
    bool lossPending = false;
    std::string why;
};

class XrFrameCycle {
public:
    explicit XrFrameCycle(XrFrameCalls& calls) : _calls(&calls) {}
    void Calls(XrFrameCalls& calls) { _calls = &calls; }

    struct Began {
        XrTime displayTime = 0;
        bool shouldRender = false;
        /// The runtime dropped the frame begun before this one.
        bool discardedEarlier = false;
        /// Both views were located with orientation and position; else
        /// `views` are the last good ones.
        bool viewsValid = false;
        std::array<XrView, 2> views{};
        bool Draws() const { return shouldRender && viewsValid; }
    };
    /// xrWaitFrame; why the loop stops.
    std::optional<FrameStop> Wait(Began& began);
    /// xrBeginFrame, then the views in `space` at the display time.
    std::optional<FrameStop> Begin(XrSpace space, Began& began);
    std::optional<FrameStop> End(const XrFrameEndInfo& info);

private:
    std::optional<FrameStop> LocateViews(XrSpace space, Began& began);

    XrFrameCalls* _calls;
    std::optional<std::array<XrView, 2>> _lastGood;
};

}  // namespace obl::openxr
