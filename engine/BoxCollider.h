#pragma once
// A box volume: `size` along the object's local axes around `center`.

#include "engine/Collider.h"

namespace obl {

class BoxCollider final : public Collider {
public:
    Vec3 size = Vec3::One();

    ColliderShape WorldShape() const override;
};

}  // namespace obl
