#pragma once
// Where a ray meets a ray target's hit surface, as the headset SDK's ray
// tests it: the surface is the target object's collider (box or sphere) when
// it has one, else its UI rectangle (the RectTransform's size about its
// pivot, in the plane of the object's Transform, which carries the element's
// place). An object with neither has no surface. Main thread only.

#include <optional>

#include "engine/Math.h"

namespace obl {
class SceneObject;
}  // namespace obl

namespace obl::meta {

class RaySurface {
public:
    RaySurface() = delete;

    /// Distance along the ray (`direction` of unit length) to the first point
    /// of `surface`'s hit surface ahead of `origin`; absent when it misses.
    static std::optional<float> Hit(Vec3 origin, Vec3 direction, const SceneObject& surface);
};

}  // namespace obl::meta
