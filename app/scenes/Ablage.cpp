/*
 * Freezes the stick's body, by making it kinematic, once the stick is back under its stored parent
 * at its stored local position and both velocities are zero.
 */
#include "app/scenes/Ablage.h"

#include "engine/Rigidbody.h"
#include "engine/Transform.h"
#include "stoves/Stick.h"

namespace obl::app {

void Ablage::LateUpdate() {
    if (!stick || !body || body->isKinematic) {
        return;
    }
    const Transform& t = stick->transform();
    const bool zuHause = t.parent() == stick->_parent.Get() && t.localPosition == stick->_initialLocalPosition;
    const bool inRuhe = body->velocity == Vec3::Zero() && body->angularVelocity == Vec3::Zero();
    if (zuHause && inRuhe) {
        body->isKinematic = true;
    }
}

}  // namespace obl::app
