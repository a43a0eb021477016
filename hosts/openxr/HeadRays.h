#pragma once
// What a head pose and pointing rays do to the scene, wherever the pose comes
// from (the simulated headset or the OpenXR runtime): the pose onto every
// camera rig's centre-eye anchor, the first ray target a ray meets, and the
// hover states of all ray targets. Each visits the live components of its
// type only (Engine::Live): a target or rig that is switched off takes no
// ray and no pose until it is live again. Main thread only.

#include <array>

#include "engine/Math.h"
#include "engine/Ref.h"
#include "platform/meta/RayInteractable.h"

namespace obl {
class Engine;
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
};

/// The hover states of the ray targets, as the SDK sets them every frame.
class RayHover {
public:
    /// Hover on `gazed` and `aimed` (either may be nullptr; the aimed one may
    /// be switched off), Normal on every other target: the live ones, and
    /// those hovered by the last call that are no longer live, so that a
    /// target switched off under a ray comes back without it.
    void Set(Engine& engine, meta::RayInteractable* gazed, meta::RayInteractable* aimed);

private:
    std::array<Ref<meta::RayInteractable>, 2> _hovered;
};

}  // namespace obl::openxr
