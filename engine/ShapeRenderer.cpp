/*
 * Derives a world-space collider shape from the renderer's kind, size and transform, afresh on
 * each call.
 */
#include "engine/ShapeRenderer.h"

#include <algorithm>
#include <cmath>

#include "engine/Transform.h"

namespace obl {

ColliderShape ShapeRenderer::WorldShape() const {
    const Vec3 scale = transform().lossyScale();
    ColliderShape shape;
    shape.kind = kind;
    shape.center = transform().position();
    shape.rotation = transform().rotation();
    if (kind == ColliderShape::Kind::Sphere) {
        // Size 2 under scale (1, 3, -2) gives radius 3.
        const float largest = std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
        shape.radius = std::fabs(size.x) * largest * 0.5f;
        return shape;
    }
    // Absolute values keep the extents non-negative under mirroring scales.
    shape.halfExtents =
        Vec3(std::fabs(size.x * scale.x), std::fabs(size.y * scale.y), std::fabs(size.z * scale.z)) * 0.5f;
    return shape;
}

}  // namespace obl
