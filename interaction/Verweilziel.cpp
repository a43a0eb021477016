#include "interaction/Verweilziel.h"

#include <algorithm>

#include "engine/Math.h"
#include "platform/meta/RayInteractable.h"
#include "platform/xr/HoverTarget.h"

namespace obl {

bool Verweilziel::IstAnvisiert(const meta::RayInteractable* meta, const xr::HoverTarget* xri) {
    if (meta && meta->isActiveAndEnabled() && meta->State() != meta::InteractableState::Normal) return true;
    if (xri && xri->isActiveAndEnabled()) return xri->IsHovered();
    return false;
}

Verweilziel::Ergebnis Verweilziel::Schritt(float& verweilt, float verweildauer, bool anvisiert, float dt) {
    // A non-positive duration makes the target inert; the upper bound must
    // not fall below 0 then.
    const float obergrenze = std::max(verweildauer, 0.0f);
    verweilt = Clamp(verweilt + (anvisiert ? dt : -2.0f * dt), 0.0f, obergrenze);
    if (verweildauer <= 0.0f) return {};
    return {verweilt / verweildauer, verweilt >= verweildauer};
}

}  // namespace obl
