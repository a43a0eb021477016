#pragma once
// What a head pose and pointing rays do to the scene, wherever the pose comes
// from (the simulated headset or the OpenXR runtime): the pose onto every
// camera rig's centre-eye anchor, the first ray target a ray meets, and the
// hover states of all ray targets. Main thread only.

#include "engine/Math.h"

namespace obl {
class Engine;
namespace meta {
class RayInteractable;
}  // namespace meta
namespace xr {
class HoverTarget;
}  // namespace xr
}  // namespace obl

namespace obl::openxr {

class HeadRays {
public:
    HeadRays() = delete;

    static void PlaceHead(Engine& engine, Vec3 position, Quat rotation);
    /// The first active ray target whose hit surface the ray meets, or nullptr.
    static meta::RayInteractable* FirstHit(Engine& engine, Vec3 origin, Vec3 direction);
    /// The first active hover target the ray meets, or nullptr.
    static xr::HoverTarget* FirstHoverHit(Engine& engine, Vec3 origin, Vec3 direction);
    /// Hover on `gazed` and `aimed` (either may be nullptr), normal on the rest.
    static void SetHovered(Engine& engine, const meta::RayInteractable* gazed, const meta::RayInteractable* aimed);
};

}  // namespace obl::openxr
