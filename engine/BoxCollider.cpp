#include "engine/BoxCollider.h"

#include <cmath>

#include "engine/Transform.h"

namespace obl {

ColliderShape BoxCollider::WorldShape() const {
    const Transform& t = transform();
    const Vec3 scale = t.lossyScale();
    ColliderShape shape;
    shape.kind = ColliderShape::Kind::Box;
    shape.center = t.TransformPoint(center);
    shape.rotation = t.rotation();
    shape.halfExtents = Vec3(std::fabs(size.x * scale.x), std::fabs(size.y * scale.y), std::fabs(size.z * scale.z)) * 0.5f;
    return shape;
}

}  // namespace obl
