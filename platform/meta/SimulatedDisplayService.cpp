#include "platform/meta/SimulatedDisplayService.h"

namespace obl::meta {

bool SimulatedDisplayService::RequestRecenter() {
    ++_requests;
    if (_refuse) {
        return false;
    }
    poseRecentered.Invoke();
    return true;
}

}  // namespace obl::meta
