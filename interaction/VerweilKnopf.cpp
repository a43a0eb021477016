/*
 * Each frame feeds the aim test into the shared dwell rule, shows the result on the ring and fires
 * once when the dwell is complete.
 */
#include "interaction/VerweilKnopf.h"

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "interaction/Verweilziel.h"

namespace obl {

void VerweilKnopf::Awake() {
    if (!zielTreffer) {
        Log::Error("Verweilknopf „" + gameObject().Name() + "“ hat keine Trefferfläche und reagiert auf nichts.", this);
    }
}

void VerweilKnopf::OnEnable() {
    _verweilt = 0.0f;
    _gewaehlt = false;
    SetRingFill(0.0f);
}

void VerweilKnopf::Update() {
    if (_gewaehlt) {
        return;
    }
    const bool anvisiert = Verweilziel::IstAnvisiert(zielTreffer.Get(), xriTreffer.Get());
    const auto schritt = Verweilziel::Step(_verweilt, verweildauer, anvisiert, engine().time().unscaledDeltaTime);
    SetRingFill(schritt.fill);
    if (!schritt.triggered) {
        return;
    }
    // Set before the event: a handler may disable and re-enable the button, and setting it
    // afterwards would overwrite the reset made by OnEnable.
    _gewaehlt = true;
    SetRingFill(1.0f);
    Gewaehlt.Invoke(*this);
}

void VerweilKnopf::SetRingFill(float fuellung) {
    if (Image* ring = ringFortschritt.Get()) {
        ring->fillAmount = fuellung;
    }
}

}  // namespace obl
