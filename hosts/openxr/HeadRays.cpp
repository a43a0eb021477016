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
    engine.ForEachComponent([&](Component& c) {
        auto* target = dynamic_cast<T*>(&c);
        if (!target || !target->isActiveAndEnabled()) {
            return;
        }
        if (const auto d = meta::RaySurface::Hit(origin, direction, target->gameObject()); d && *d < nearestDistance) {
            nearest = target;
            nearestDistance = *d;
        }
    });
    return nearest;
}

}  // namespace

void HeadRays::PlaceHead(Engine& engine, Vec3 position, Quat rotation) {
    engine.ForEachComponent([&](Component& c) {
        if (auto* rig = dynamic_cast<meta::CameraRig*>(&c)) {
            if (Transform* eye = rig->CenterEyeAnchor()) {
                eye->SetPositionAndRotation(position, rotation);
            }
        }
    });
}

meta::RayInteractable* HeadRays::FirstHit(Engine& engine, Vec3 origin, Vec3 direction) {
    return Nearest<meta::RayInteractable>(engine, origin, direction);
}

xr::HoverTarget* HeadRays::FirstHoverHit(Engine& engine, Vec3 origin, Vec3 direction) {
    return Nearest<xr::HoverTarget>(engine, origin, direction);
}

void HeadRays::SetHovered(Engine& engine, const meta::RayInteractable* gazed, const meta::RayInteractable* aimed) {
    engine.ForEachComponent([&](Component& c) {
        if (auto* target = dynamic_cast<meta::RayInteractable*>(&c)) {
            const bool hovered = target == gazed || target == aimed;
            target->SetState(hovered ? meta::InteractableState::Hover : meta::InteractableState::Normal);
        }
    });
}

}  // namespace obl::openxr
