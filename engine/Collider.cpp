/*
 * Registers colliders with the engine's physics while they are enabled, and gives subclasses the
 * world-space centre from which they complete their shape.
 */
#include "engine/Collider.h"

#include "engine/Engine.h"
#include "engine/Physics.h"
#include "engine/Rigidbody.h"
#include "engine/SceneObject.h"

namespace obl {

Collider::~Collider() {
    // Handles a collider destroyed while physics still lists it.
    if (_registered) {
        engine().physics().Remove(*this);
    }
}

Rigidbody* Collider::attachedRigidbody() const {
    for (const SceneObject* o = &gameObject(); o; o = o->Parent()) {
        // A disabled body does not end the search; an active one further up is used instead.
        if (auto* body = o->GetComponent<Rigidbody>(); body && body->isActiveAndEnabled()) {
            return body;
        }
    }
    return nullptr;
}

ColliderShape Collider::PlacedShape(ColliderShape::Kind kind) const {
    ColliderShape shape;
    shape.kind = kind;
    shape.center = transform().TransformPoint(center);
    return shape;
}

void Collider::OnEnable() { engine().physics().Add(*this); }
void Collider::OnDisable() { engine().physics().Remove(*this); }

}  // namespace obl
