#pragma once
// A collider's volume in world space, and the overlap test between two of
// them. Boxes are oriented (centre, half extents along their own axes,
// rotation); spheres have a centre and a radius.

#include "engine/Math.h"

namespace obl {

struct ColliderShape {
    enum class Kind { Box, Sphere };

    Kind kind = Kind::Box;
    Vec3 center;
    /// Box only: half the size along each of the box's axes.
    Vec3 halfExtents;
    /// Box only.
    Quat rotation;
    /// Sphere only.
    float radius = 0.0f;

    /// True when the two volumes share a point (touching counts).
    bool Overlaps(const ColliderShape& other) const;
};

}  // namespace obl
