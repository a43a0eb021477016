#pragma once
// The four OpenXR calls of a frame, behind one thin seam: the host makes
// them through it, so that what each of their result codes means for the
// run can be tried with results a runtime seldom gives (a lost session, a
// discarded frame, views it could not locate). The runtime's own calls are
// Runtime(); a stand-in may also pass some calls on to another. Main thread
// only.

#include <array>
#include <memory>

#include <openxr/openxr.h>

namespace obl::openxr {

class XrFrameCalls {
public:
    virtual ~XrFrameCalls() = default;

    virtual XrResult WaitFrame(XrFrameState& state) = 0;
    virtual XrResult BeginFrame() = 0;
    virtual XrResult LocateViews(const XrViewLocateInfo& info, XrViewState& state, std::array<XrView, 2>& views) = 0;
    virtual XrResult EndFrame(const XrFrameEndInfo& info) = 0;

    /// The runtime's calls on `session`.
    static std::unique_ptr<XrFrameCalls> Runtime(XrSession session);
};

}  // namespace obl::openxr
