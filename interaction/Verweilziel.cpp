#include "interaction/Verweilziel.h"

#include "engine/Math.h"
#include "engine/ThreadCheck.h"
#include "platform/meta/RayInteractable.h"
#include "platform/xr/HoverTarget.h"

namespace obl {

bool Verweilziel::IstAnvisiert(const meta::RayInteractable* meta, const xr::HoverTarget* xri) {
    OBL_ASSERT_MAIN_THREAD();
    if (meta && meta->isActiveAndEnabled() && meta->State() != meta::InteractableState::Normal) {
        return true;
    }
    if (xri && xri->isActiveAndEnabled()) {
        return xri->IsHovered();
    }
    return false;
}

Verweilziel::Ergebnis Verweilziel::Step(float& verweilt, float verweildauer, bool anvisiert, float dt) {
    // A duration that is not positive (a NaN from a broken scene value
    // included) makes the target inert: the bound stays 0, so neither the
    // dwell nor the ring can turn into NaN.
    const bool wirksam = verweildauer > 0.0f;
    const float obergrenze = wirksam ? verweildauer : 0.0f;
    verweilt = Clamp(verweilt + (anvisiert ? dt : -2.0f * dt), 0.0f, obergrenze);
    if (!wirksam) {
        return {};
    }
    return {verweilt / verweildauer, verweilt >= verweildauer};
}

}  // namespace obl
