#include "interaction/Recenterer.h"

#include "interaction/HeadAnchor.h"
#include "platform/meta/DisplayService.h"

namespace obl {

namespace {
// Below this squared horizontal length the head looks (almost) straight up
// or down and has no usable heading.
constexpr float kMinHeadingSqr = 0.0001f;
}  // namespace

void Recenterer::Start() {
    if (meta::DisplayService* service = meta::DisplayService::Instance()) {
        _recentered = service->poseRecentered.Subscribe([this] { OnRecenteredPose(); });
        service->RequestRecenter();
    }
    PositionRelativeToHead();
}

void Recenterer::OnDestroy() { _recentered.Reset(); }

void Recenterer::PositionRelativeToHead() {
    Transform* root = globalParent.Get();
    if (!root) {
        return;
    }
    const Transform* head = HeadAnchor::Resolve(cameraRig.Get());
    if (!head) {
        return;
    }

    const Vec3 p = head->position();
    Vec3 f = head->forward();
    f.y = 0.0f;
    if (f.x * f.x + f.z * f.z < kMinHeadingSqr) {
        f = Vec3::Forward();
    }
    f = f.Normalized();

    root->SetPositionAndRotation({p.x, p.y + yOffsetMeters, p.z}, Quat::LookRotation(f, Vec3::Up()));
}

}  // namespace obl
