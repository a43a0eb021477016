#include "engine/SphereCollider.h"

#include <algorithm>
#include <cmath>

#include "engine/Transform.h"

namespace obl {

ColliderShape SphereCollider::WorldShape() const {
    const Transform& t = transform();
    const Vec3 s = t.lossyScale();
    ColliderShape shape;
    shape.kind = ColliderShape::Kind::Sphere;
    shape.center = t.TransformPoint(center);
    shape.radius = std::fabs(radius) * std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
    return shape;
}

}  // namespace obl
