#pragma once
// A ball of `radius` around `center`; the radius scales with the largest
// axis of the object's lossy scale, so a squashed object keeps a round ball.

#include "engine/Collider.h"

namespace obl {

class SphereCollider final : public Collider {
public:
    float radius = 0.5f;

    ColliderShape WorldShape() const override;
};

}  // namespace obl
