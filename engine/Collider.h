#pragma once
// Base of the volumes physics tests for overlaps (BoxCollider,
// SphereCollider). Sizes are in the object's local space; the world volume
// follows the object's Transform (position, rotation, lossy scale).
//
// Triggers: a pair of colliders of which at least one is a trigger and at
// least one has a Rigidbody (on its object or an ancestor) raises
// OnTriggerEnter on the components of both objects when it starts to overlap
// and OnTriggerExit when it stops. A collider that is disabled, deactivated
// or destroyed leaves its overlaps silently: no exit is raised for them (a
// counting zone thereby keeps what vanished inside it). There is no
// collision response between solid colliders.
//
// Main thread only. Registered with the engine's Physics while enabled.

#include <cstdint>

#include "engine/ColliderShape.h"
#include "engine/Component.h"
#include "engine/Math.h"

namespace obl {

class Rigidbody;

class Collider : public Component {
public:
    ~Collider() override;

    /// Triggers report overlaps; solid colliders only serve as trigger partners.
    bool isTrigger = false;
    /// Centre of the volume in the object's local space.
    Vec3 center;

    /// The volume in world space, from the object's current pose.
    virtual ColliderShape WorldShape() const = 0;
    /// The enabled Rigidbody on this object or the nearest ancestor, or nullptr.
    Rigidbody* attachedRigidbody() const;

protected:
    Collider() = default;
    /// A shape of `kind` at the world position of `center`; the rest is the
    /// subclass's to fill.
    ColliderShape PlacedShape(ColliderShape::Kind kind) const;
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class Physics;
    bool _registered = false;
    // When it was last enabled; orders trigger calls (set by Physics).
    std::uint64_t _order = 0;
};

}  // namespace obl
