/*
 * Finds where a ray first meets an object's box, sphere or flat rectangle. Hit picks the shape and
 * passes the ray to one of three helpers, each returning a distance, or nullopt for a miss. Boxes
 * and spheres are tested in world space, rectangles in the object's local space.
 */
#include "platform/meta/RaySurface.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/Collider.h"
#include "engine/RectTransform.h"
#include "engine/SceneObject.h"

namespace obl::meta {

namespace {

constexpr float kParallel = 1e-8f;

std::optional<float> RayBox(Vec3 origin, Vec3 direction, const ColliderShape& box) {
    // Slabs along the box's own axes.
    const std::array<Vec3, 3> axes = {box.rotation * Vec3::Right(), box.rotation * Vec3::Up(),
                                      box.rotation * Vec3::Forward()};
    const std::array<float, 3> half = {box.halfExtents.x, box.halfExtents.y, box.halfExtents.z};
    const Vec3 toCenter = box.center - origin;
    // Starting at 0 ignores what lies behind the origin and makes a ray that starts inside the box
    // return 0.
    float near = 0.0f;
    float far = INFINITY;
    for (int i = 0; i < 3; ++i) {
        const float e = Dot(axes[i], toCenter);
        const float f = Dot(axes[i], direction);
        // A ray parallel to these two faces never crosses them, so only its start decides, and
        // dividing by f is avoided.
        if (std::fabs(f) < kParallel) {
            if (std::fabs(e) > half[i]) {
                return std::nullopt;
            }
            continue;
        }
        // With the centre 5 ahead, half extent 1 and f = 1, the ray enters at 4 and leaves at 6.
        float t1 = (e - half[i]) / f;
        float t2 = (e + half[i]) / f;
        if (t1 > t2) {
            std::swap(t1, t2);
        }
        near = std::max(near, t1);
        far = std::min(far, t2);
        if (near > far) {
            return std::nullopt;
        }
    }
    return near;
}

std::optional<float> RaySphere(Vec3 origin, Vec3 direction, const ColliderShape& sphere) {
    const Vec3 m = origin - sphere.center;
    const float b = Dot(m, direction);
    const float c = m.SqrMagnitude() - sphere.radius * sphere.radius;
    if (c > 0.0f && b > 0.0f) {
        return std::nullopt;
    }
    // Needs a unit direction. Centre 5 ahead, radius 1: b = -5, c = 24, disc = 1, distance 4.
    const float disc = b * b - c;
    if (disc < 0.0f) {
        return std::nullopt;
    }
    return std::max(0.0f, -b - std::sqrt(disc));
}

std::optional<float> RayRect(Vec3 origin, Vec3 direction, const SceneObject& object, const RectTransform& rect) {
    // In the object's local space the rectangle lies in z = 0; the map is
    // affine, so the ray's parameter is the same on both sides.
    const Transform& t = object.transform();
    const Vec3 o = t.InverseTransformPoint(origin);
    // Must stay unnormalised: under a scale of 2, d has half the length, which keeps `along` a
    // world distance.
    const Vec3 d = t.InverseTransformPoint(origin + direction) - o;
    if (std::fabs(d.z) < kParallel) {
        return std::nullopt;
    }
    const float along = -o.z / d.z;
    if (along < 0.0f) {
        return std::nullopt;
    }
    const Vec2 size = rect.RectSize();
    const float x = o.x + along * d.x;
    const float y = o.y + along * d.y;
    // Pivot 0.5 and width 2 let x run from -1 to 1, edges included.
    const bool inside = x >= -rect.pivot.x * size.x && x <= (1.0f - rect.pivot.x) * size.x &&
                        y >= -rect.pivot.y * size.y && y <= (1.0f - rect.pivot.y) * size.y;
    return inside ? std::optional<float>(along) : std::nullopt;
}

}  // namespace

std::optional<float> RaySurface::Hit(Vec3 origin, Vec3 direction, const SceneObject& surface) {
    // An inactive or disabled collider is passed over, and the rectangle, if there is one, is
    // tested instead.
    if (const Collider* collider = surface.GetComponent<Collider>(); collider && collider->isActiveAndEnabled()) {
        const ColliderShape shape = collider->WorldShape();
        return shape.kind == ColliderShape::Kind::Box ? RayBox(origin, direction, shape)
                                                      : RaySphere(origin, direction, shape);
    }
    if (const RectTransform* rect = surface.GetComponent<RectTransform>()) {
        return RayRect(origin, direction, surface, *rect);
    }
    return std::nullopt;
}

}  // namespace obl::meta
