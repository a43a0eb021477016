#pragma once
// A display service driven by the host and tests. A recentre request is
// granted at once and raises poseRecentered synchronously, inside the call
// to RequestRecenter, before it returns. The simulated tracking origin does
// not move: the head keeps the pose the host or the test gave it.

#include "platform/meta/DisplayService.h"

namespace obl::meta {

class SimulatedDisplayService final : public DisplayService {
public:
    /// Counts the request and raises poseRecentered; true unless refusal
    /// has been switched on with RefuseRequests.
    bool RequestRecenter() override;

    /// The user's recentre gesture on the headset: raises poseRecentered.
    void SimulateUserRecenter() { poseRecentered.Invoke(); }

    /// Requests received so far, refused ones included.
    int RecenterRequests() const { return _requests; }
    /// From now on, requests are refused (false, no event) or granted again.
    void RefuseRequests(bool refuse) { _refuse = refuse; }

private:
    int _requests = 0;
    bool _refuse = false;
};

}  // namespace obl::meta
