/*
 * Remembers a stick's parent and local pose on waking, then checks each frame whether it is too
 * far from the head or too low, and if so puts it back.
 */
#include "stoves/Stick.h"

#include "engine/Rigidbody.h"
#include "engine/SceneObject.h"
#include "engine/ThreadCheck.h"
#include "engine/Transform.h"
#include "interaction/HeadAnchor.h"
#include "platform/meta/CameraRig.h"

namespace obl {

void Stick::Awake() {
    Transform& t = transform();
    _parent = t.parent();
    _initialLocalPosition = t.localPosition;
    _initialLocalRotation = t.localRotation;
}

void Stick::LateUpdate() {
    // Without a head the height check is skipped too, so no reset happens in that frame.
    const Transform* head = GetHeadTransform();
    if (!head) {
        return;
    }
    const Vec3 position = transform().position();
    if (Distance(position, head->position()) > maxDistanceFromHeadMeters || position.y < minYPosition) {
        ResetToInitialPose();
    }
}

void Stick::ResetToInitialPose() {
    OBL_ASSERT_MAIN_THREAD();
    // The parent comes first because the stored pose is relative to it; if it is gone, the pose
    // applies under the current parent.
    if (Transform* parent = _parent.Get()) {
        gameObject().SetParent(&parent->gameObject(), false);
    }
    Transform& t = transform();
    t.localPosition = _initialLocalPosition;
    t.localRotation = _initialLocalRotation;
    if (auto* body = gameObject().GetComponent<Rigidbody>()) {
        body->velocity = Vec3::Zero();
        body->angularVelocity = Vec3::Zero();
    }
}

Transform* Stick::GetHeadTransform() const { return HeadAnchor::Resolve(cameraRig.Get()); }

}  // namespace obl
