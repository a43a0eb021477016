#pragma once
// A moving body: each frame's physics phase moves its object by its velocity
// and turns it by its angular velocity over the scaled frame time (so bodies
// stand still at time scale 0), after adding gravity to the velocity when
// `useGravity` is on. Kinematic bodies are moved only by whoever sets their
// pose. A body makes the colliders of its object and of its descendants able
// to raise triggers. There is no collision response: nothing stops a falling
// body, so a scene that keeps things lying makes them kinematic or turns
// gravity off.
//
// Main thread only. Registered with the engine's Physics while enabled.

#include "engine/Component.h"
#include "engine/Math.h"

namespace obl {

class Rigidbody final : public Component {
public:
    ~Rigidbody() override;

    /// World-space metres per second.
    Vec3 velocity;
    /// World-space radians per second about the vector's direction.
    Vec3 angularVelocity;
    bool isKinematic = false;
    bool useGravity = true;

    /// Advances the pose by `dt` seconds (called by Physics).
    void Integrate(float dt, Vec3 gravity);

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    bool _registered = false;
    friend class Physics;
};

}  // namespace obl
