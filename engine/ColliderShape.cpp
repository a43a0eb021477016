/*
 * Decides whether two volumes meet by comparing distances and projected half widths, without
 * producing a contact point. Overlaps looks at the two kinds and hands the pair to one of three
 * tests; the two tests that involve a box first turn its rotation into world-space axes. Nothing
 * is kept between calls. The comparisons include the boundary, so shapes that just touch count as
 * overlapping.
 */
#include "engine/ColliderShape.h"

#include <array>
#include <cmath>

namespace obl {

namespace {

using Axes = std::array<Vec3, 3>;

// Right, up, forward must stay in step with HalfOf's x, y, z: the tests pair axis i with half
// extent i.
Axes AxesOf(const ColliderShape& box) {
    return {box.rotation * Vec3::Right(), box.rotation * Vec3::Up(), box.rotation * Vec3::Forward()};
}

float HalfOf(const ColliderShape& box, int axis) {
    return axis == 0 ? box.halfExtents.x : (axis == 1 ? box.halfExtents.y : box.halfExtents.z);
}

// Squared lengths avoid a square root. Radii 1 and 2 with centres 3 apart give 9 <= 9, an overlap.
bool SphereSphere(const ColliderShape& a, const ColliderShape& b) {
    const float r = a.radius + b.radius;
    return (a.center - b.center).SqrMagnitude() <= r * r;
}

bool BoxSphere(const ColliderShape& box, const ColliderShape& sphere) {
    // The box point nearest to the sphere's centre, in the box's own frame.
    const Axes axes = AxesOf(box);
    const Vec3 d = sphere.center - box.center;
    float distanceSq = 0.0f;
    for (int i = 0; i < 3; ++i) {
        const float along = Dot(d, axes[static_cast<std::size_t>(i)]);
        const float half = HalfOf(box, i);
        // Example: a centre 3 along an axis with half extent 1 is 2 outside and adds 4, so a
        // sphere of radius 2 just touches. A centre inside the box adds nothing on any axis and
        // overlaps.
        const float outside = std::fabs(along) - half;
        if (outside > 0.0f) {
            distanceSq += outside * outside;
        }
    }
    return distanceSq <= sphere.radius * sphere.radius;
}

// Separating axis test of two oriented boxes (the 15 axes of Gottschalk's
// OBB tree test).
bool BoxBox(const ColliderShape& a, const ColliderShape& b) {
    // Widens the projected radii a little, so rounding errs towards overlap instead of reporting a
    // gap that is not there.
    constexpr float kEpsilon = 1e-6f;
    const Axes A = AxesOf(a);
    const Axes B = AxesOf(b);
    float r[3][3];
    float absR[3][3];
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j) {
            r[i][j] = Dot(A[i], B[j]);
            absR[i][j] = std::fabs(r[i][j]) + kEpsilon;  // near-parallel edges give a zero cross product
        }
    }
    const Vec3 d = b.center - a.center;
    const float t[3] = {Dot(d, A[0]), Dot(d, A[1]), Dot(d, A[2])};
    const float ea[3] = {a.halfExtents.x, a.halfExtents.y, a.halfExtents.z};
    const float eb[3] = {b.halfExtents.x, b.halfExtents.y, b.halfExtents.z};

    // A's face axes: a gap on one axis is enough to prove the boxes apart.
    for (int i = 0; i < 3; ++i) {
        const float rb = eb[0] * absR[i][0] + eb[1] * absR[i][1] + eb[2] * absR[i][2];
        if (std::fabs(t[i]) > ea[i] + rb) {
            return false;
        }
    }
    for (int j = 0; j < 3; ++j) {
        const float ra = ea[0] * absR[0][j] + ea[1] * absR[1][j] + ea[2] * absR[2][j];
        const float proj = t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j];
        if (std::fabs(proj) > ra + eb[j]) {
            return false;
        }
    }
    // The cross products A[i] x B[j], which catch boxes that pass each other edge to edge.
    for (int i = 0; i < 3; ++i) {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            const float ra = ea[i1] * absR[i2][j] + ea[i2] * absR[i1][j];
            const float rb = eb[j1] * absR[i][j2] + eb[j2] * absR[i][j1];
            const float proj = t[i2] * r[i1][j] - t[i1] * r[i2][j];
            if (std::fabs(proj) > ra + rb) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

bool ColliderShape::Overlaps(const ColliderShape& other) const {
    if (kind == Kind::Sphere && other.kind == Kind::Sphere) {
        return SphereSphere(*this, other);
    }
    if (kind == Kind::Box && other.kind == Kind::Box) {
        return BoxBox(*this, other);
    }
    // The kinds differ here, and BoxSphere needs the box first.
    return kind == Kind::Box ? BoxSphere(*this, other) : BoxSphere(other, *this);
}

}  // namespace obl
