/*
 * Turns the result codes of a frame's calls into either a reason to stop or the facts the frame
 * needs. Wait must come before Begin with the same Began, because the views are located at the
 * display time Wait stored there. The last good views outlive the frame and stand in when locating
 * fails.
 */
#include "hosts/openxr/XrFrameCycle.h"

#include "hosts/openxr/XrResultName.h"

namespace obl::openxr {

namespace {

std::optional<FrameStop> Judge(const char* call, XrResult r) {
    // This is a success code, so XR_FAILED alone would let it pass unnoticed.
    if (r == XR_SESSION_LOSS_PENDING) {
        return FrameStop{true, std::string(call) + " said " + XrResultName(r)};
    }
    if (XR_FAILED(r)) {
        return FrameStop{false, std::string(call) + " failed: " + XrResultName(r)};
    }
    return std::nullopt;
}

bool IsLoss(XrResult r) {
    return r == XR_ERROR_INSTANCE_LOST || r == XR_ERROR_SESSION_LOST || r == XR_ERROR_RUNTIME_FAILURE;
}

constexpr XrViewStateFlags kPoseValid = XR_VIEW_STATE_ORIENTATION_VALID_BIT | XR_VIEW_STATE_POSITION_VALID_BIT;

}  // namespace

std::optional<FrameStop> XrFrameCycle::Wait(Began& began) {
    XrFrameState state{XR_TYPE_FRAME_STATE};
    if (auto stop = Judge("xrWaitFrame", _calls->WaitFrame(state))) {
        return stop;
    }
    began.displayTime = state.predictedDisplayTime;
    began.shouldRender = state.shouldRender == XR_TRUE;
    return std::nullopt;
}

std::optional<FrameStop> XrFrameCycle::Begin(XrSpace space, Began& began) {
    const XrResult r = _calls->BeginFrame();
    if (auto stop = Judge("xrBeginFrame", r)) {
        return stop;
    }
    began.discardedEarlier = r == XR_FRAME_DISCARDED;
    return LocateViews(space, began);
}

std::optional<FrameStop> XrFrameCycle::LocateViews(XrSpace space, Began& began) {
    XrViewLocateInfo locate{XR_TYPE_VIEW_LOCATE_INFO};
    locate.viewConfigurationType = XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO;
    locate.displayTime = began.displayTime;
    locate.space = space;
    XrViewState state{XR_TYPE_VIEW_STATE};
    std::array<XrView, 2> views{{{XR_TYPE_VIEW}, {XR_TYPE_VIEW}}};
    const XrResult r = _calls->LocateViews(locate, state, views);
    // Both bits are needed: a valid orientation with no valid position still counts as not
    // located.
    began.viewsValid = XR_SUCCEEDED(r) && (state.viewStateFlags & kPoseValid) == kPoseValid;
    if (began.viewsValid) {
        _lastGood = views;
    }
    // Until views have been located once, `began.views` stays as the caller passed it; viewsValid
    // is false then, so Draws() is too.
    if (_lastGood) {
        began.views = *_lastGood;
    }
    // Other failures end here as no stop, with only viewsValid left false to tell of them.
    return r == XR_SESSION_LOSS_PENDING || IsLoss(r) ? Judge("xrLocateViews", r) : std::nullopt;
}

std::optional<FrameStop> XrFrameCycle::End(const XrFrameEndInfo& info) {
    return Judge("xrEndFrame", _calls->EndFrame(info));
}

}  // namespace obl::openxr
