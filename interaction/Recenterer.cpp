/*
 * Moves the content root to the head at start and on each pose-recentred event, reading the head
 * afresh every time.
 */
#include "interaction/Recenterer.h"

#include "engine/ThreadCheck.h"
#include "interaction/HeadAnchor.h"
#include "platform/meta/DisplayService.h"

namespace obl {

void Recenterer::Start() {
    if (meta::DisplayService* service = meta::DisplayService::Instance()) {
        // Subscribed before the request, so an event raised during that call is not missed.
        _recentered = service->poseRecentered.Subscribe([this] { OnRecenteredPose(); });
        service->RequestRecenter();
    }
    PositionRelativeToHead();
}

// The handler captures this, so the subscription must end with the component.
void Recenterer::OnDestroy() { _recentered.Reset(); }

void Recenterer::PositionRelativeToHead() {
    OBL_ASSERT_MAIN_THREAD();
    Transform* root = globalParent.Get();
    if (!root) {
        return;
    }
    const Transform* head = HeadAnchor::Resolve(cameraRig.Get());
    if (!head) {
        return;
    }

    const Vec3 p = head->position();
    const Vec3 f = HeadAnchor::Blickrichtung(*head);
    // With the default offset, eyes at 1.6 m put the root at 0.9 m.
    root->SetPositionAndRotation({p.x, p.y + yOffsetMeters, p.z}, Quat::LookRotation(f, Vec3::Up()));
}

}  // namespace obl
