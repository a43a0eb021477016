/*
 * Answers a recentre request on the spot, counting it first so that subscribers already see it in
 * RecenterRequests.
 */
#include "platform/meta/SimulatedDisplayService.h"

#include "engine/ThreadCheck.h"

namespace obl::meta {

bool SimulatedDisplayService::RequestRecenter() {
    OBL_ASSERT_MAIN_THREAD();
    ++_requests;
    if (_refuse) {
        return false;
    }
    poseRecentered.Invoke();
    return true;
}

}  // namespace obl::meta
