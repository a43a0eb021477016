/*
 * Turns the local radius into a world radius using the largest absolute scale.
 */
#include "engine/SphereCollider.h"

#include <algorithm>
#include <cmath>

#include "engine/Transform.h"

namespace obl {

ColliderShape SphereCollider::WorldShape() const {
    const Vec3 s = transform().lossyScale();
    ColliderShape shape = PlacedShape(ColliderShape::Kind::Sphere);
    // Absolute values keep mirrored objects positive: radius 0.5 with scale (1, -3, 2) gives 1.5.
    shape.radius = std::fabs(radius) * std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
    return shape;
}

}  // namespace obl
