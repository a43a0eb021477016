#pragma once
// The display service of an OpenXR run. OpenXR 1.0 has no call to ask for
// a recentre, so requests are refused; the runtime's own recentre (a
// reference-space change) raises poseRecentered. Main thread only.

#include "platform/meta/DisplayService.h"

namespace obl::openxr {

class XrDisplayService final : public meta::DisplayService {
public:
    bool RequestRecenter() override { return false; }
    void RuntimeRecentred() { poseRecentered.Invoke(); }
};

}  // namespace obl::openxr
