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
    SetzeRing(0.0f);
}

void VerweilKnopf::Update() {
    if (_gewaehlt) {
        return;
    }
    const bool anvisiert = Verweilziel::IstAnvisiert(zielTreffer.Get(), xriTreffer.Get());
    const auto schritt = Verweilziel::Schritt(_verweilt, verweildauer, anvisiert, engine().time().unscaledDeltaTime);
    SetzeRing(schritt.fuellung);
    if (!schritt.ausgeloest) {
        return;
    }
    _gewaehlt = true;
    SetzeRing(1.0f);
    Gewaehlt.Invoke(*this);
}

void VerweilKnopf::SetzeRing(float fuellung) {
    if (Image* ring = ringFortschritt.Get()) {
        ring->fillAmount = fuellung;
    }
}

}  // namespace obl
