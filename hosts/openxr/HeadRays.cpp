/*
 * Puts a head pose onto the rigs, finds the nearest target along a ray, and turns the two targets
 * a caller picked into hover states. Both ray queries share one template and change nothing in the
 * scene. RayHover keeps its last pair between calls, since a visit to the live targets alone would
 * miss one that has since been switched off.
 */
#include "hosts/openxr/HeadRays.h"

#include <cmath>

#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "platform/meta/CameraRig.h"
#include "platform/meta/RayInteractable.h"
#include "platform/meta/RaySurface.h"
#include "platform/xr/HoverTarget.h"

namespace obl::openxr {

namespace {

template <typename T>
T* Nearest(Engine& engine, Vec3 origin, Vec3 direction) {
    T* nearest = nullptr;
    float nearestDistance = INFINITY;
    for (T& target : engine.Live<T>()) {
        if (!target.isActiveAndEnabled()) {
            continue;
        }
        // Strictly nearer, so of two targets at the same distance the first visited stays. A miss
        // yields no distance and is passed over.
        if (const auto d = meta::RaySurface::Hit(origin, direction, target.gameObject()); d && *d < nearestDistance) {
            nearest = &target;
            nearestDistance = *d;
        }
    }
    return nearest;
}

}  // namespace

void HeadRays::PlaceHead(Engine& engine, Vec3 position, Quat rotation) {
    for (meta::CameraRig& rig : engine.Live<meta::CameraRig>()) {
        if (Transform* eye = rig.CenterEyeAnchor()) {
            eye->SetPositionAndRotation(position, rotation);
        }
    }
}

meta::RayInteractable* HeadRays::FirstHit(Engine& engine, Vec3 origin, Vec3 direction) {
    return Nearest<meta::RayInteractable>(engine, origin, direction);
}

xr::HoverTarget* HeadRays::FirstHoverHit(Engine& engine, Vec3 origin, Vec3 direction) {
    return Nearest<xr::HoverTarget>(engine, origin, direction);
}

void RayHover::Set(Engine& engine, meta::RayInteractable* gazed, meta::RayInteractable* aimed) {
    const auto hovered = [&](const meta::RayInteractable* t) { return t && (t == gazed || t == aimed); };
    for (meta::RayInteractable& target : engine.Live<meta::RayInteractable>()) {
        target.SetState(hovered(&target) ? meta::InteractableState::Hover : meta::InteractableState::Normal);
    }
    // The loop above has settled the live targets; this one matters for a target of the last call
    // that it did not visit.
    for (Ref<meta::RayInteractable>& last : _hovered) {
        if (meta::RayInteractable* t = last.Get(); t && !hovered(t)) {
            t->SetState(meta::InteractableState::Normal);
        }
    }
    // Reaches a picked target that is not live.
    for (meta::RayInteractable* t : {gazed, aimed}) {
        if (t) {
            t->SetState(meta::InteractableState::Hover);
        }
    }
    // Replaced last, because the loop over the old pair still needs it.
    _hovered = {Ref<meta::RayInteractable>(gazed), Ref<meta::RayInteractable>(aimed)};
}

}  // namespace obl::openxr
