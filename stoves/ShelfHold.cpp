/*
 * Makes a stick's body kinematic again once it has its first parent and local position back and no
 * velocity, the state that Stick::ResetToInitialPose restores.
 */
#include "stoves/ShelfHold.h"

#include "engine/Rigidbody.h"
#include "engine/Transform.h"
#include "stoves/Stick.h"

namespace obl {

void ShelfHold::LateUpdate() {
    if (!stick || !body || body->isKinematic) {
        return;
    }
    const Transform& t = stick->transform();
    const bool atHome = t.parent() == stick->_parent.Get() && t.localPosition == stick->_initialLocalPosition;
    const bool atRest = body->velocity == Vec3::Zero() && body->angularVelocity == Vec3::Zero();
    if (atHome && atRest) {
        body->isKinematic = true;
    }
}

}  // namespace obl
