/*
 * Forwards each frame call to the OpenXR runtime on one borrowed session handle and hands the
 * result code back unjudged.
 */
#include "hosts/openxr/XrFrameCalls.h"

namespace obl::openxr {

namespace {

class RuntimeFrameCalls final : public XrFrameCalls {
public:
    explicit RuntimeFrameCalls(XrSession session) : _session(session) {}

    XrResult WaitFrame(XrFrameState& state) override { return xrWaitFrame(_session, nullptr, &state); }
    XrResult BeginFrame() override { return xrBeginFrame(_session, nullptr); }
    // The caller sets the structure type of `state` and of both views beforehand. The number of
    // views located is not passed on.
    XrResult LocateViews(const XrViewLocateInfo& info, XrViewState& state, std::array<XrView, 2>& views) override {
        uint32_t count = 0;
        return xrLocateViews(_session, &info, &state, static_cast<uint32_t>(views.size()), &count, views.data());
    }
    XrResult EndFrame(const XrFrameEndInfo& info) override { return xrEndFrame(_session, &info); }

private:
    XrSession _session;
};

}  // namespace

std::unique_ptr<XrFrameCalls> XrFrameCalls::Runtime(XrSession session) {
    return std::make_unique<RuntimeFrameCalls>(session);
}

}  // namespace obl::openxr
