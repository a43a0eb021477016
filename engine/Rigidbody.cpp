/*
 * Advances a body's pose by one time step and ties its membership in the engine's physics to the
 * enable and disable hooks.
 */
#include "engine/Rigidbody.h"

#include "engine/Engine.h"
#include "engine/Physics.h"
#include "engine/Transform.h"

namespace obl {

Rigidbody::~Rigidbody() {
    if (_registered) {
        engine().physics().Remove(*this);
    }
}

void Rigidbody::Integrate(float dt, Vec3 gravity) {
    if (isKinematic || dt <= 0.0f) {
        return;
    }
    if (useGravity) {
        // Velocity changes before the position uses it: from rest, gravity -10 and dt 0.5 give
        // velocity -5 and a move of -2.5 in this same step.
        velocity += gravity * dt;
    }
    Transform& t = transform();
    if (velocity.SqrMagnitude() > 0.0f) {
        t.SetPosition(t.position() + velocity * dt);
    }
    const float radiansPerSecond = angularVelocity.Magnitude();
    if (radiansPerSecond > 0.0f) {
        // Renormalizing keeps rounding errors from building up over many steps.
        t.SetRotation((Quat::AngleAxis(radiansPerSecond * dt * kRad2Deg, angularVelocity) * t.rotation()).Normalized());
    }
}

void Rigidbody::OnEnable() { engine().physics().Add(*this); }
void Rigidbody::OnDisable() { engine().physics().Remove(*this); }

}  // namespace obl
