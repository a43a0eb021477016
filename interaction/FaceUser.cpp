/*
 * Each late update turns the object's forward axis along the line to the head, retrying the lookup
 * while the cached reference is empty.
 */
#include "interaction/FaceUser.h"

#include "interaction/HeadAnchor.h"

namespace obl {

namespace {
// Closer than 1 cm the direction to the head is noise.
constexpr float kMinDistanceSqr = 0.0001f;
}  // namespace

void FaceUser::Awake() { _head = HeadAnchor::Resolve(cameraRig.Get()); }

void FaceUser::LateUpdate() {
    if (!_head) {
        _head = HeadAnchor::Resolve(cameraRig.Get());
    }
    const Transform* head = _head.Get();
    if (!head) {
        return;
    }

    Vec3 d = head->position() - transform().position();
    // Flattened before the length test, so a head directly above, d = (0, 1.2, 0), becomes zero
    // and keeps the rotation.
    if (keepUpright) {
        d.y = 0.0f;
    }
    if (d.SqrMagnitude() < kMinDistanceSqr) {
        return;
    }
    transform().SetRotation(Quat::LookRotation(d.Normalized(), Vec3::Up()));
}

}  // namespace obl
