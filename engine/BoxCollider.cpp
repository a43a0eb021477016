/*
 * Builds the world box from PlacedShape's centre, the object's rotation and half the scaled size;
 * a mirroring scale stays positive, so size 2 at scale -3 gives 3.
 */
#include "engine/BoxCollider.h"

#include <cmath>

#include "engine/Transform.h"

namespace obl {

ColliderShape BoxCollider::WorldShape() const {
    const Vec3 scale = transform().lossyScale();
    ColliderShape shape = PlacedShape(ColliderShape::Kind::Box);
    shape.rotation = transform().rotation();
    shape.halfExtents =
        Vec3(std::fabs(size.x * scale.x), std::fabs(size.y * scale.y), std::fabs(size.z * scale.z)) * 0.5f;
    return shape;
}

}  // namespace obl
