#pragma once
// A dwell button: aimed at for `verweildauer` seconds of real time, it fills
// its ring and fires Gewaehlt once; it works while the time scale is 0. It
// stays fired until it is disabled and enabled again (an owner re-arms it by
// deactivating and activating it or its object). Main thread only.

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Image.h"
#include "engine/Ref.h"
#include "platform/meta/RayInteractable.h"
#include "platform/xr/HoverTarget.h"

namespace obl {

class VerweilKnopf : public Component {
public:
    /// Hit surface for the headset SDK's rays.
    Ref<meta::RayInteractable> zielTreffer;
    /// Hit surface for the XR framework's pointers (optional).
    Ref<xr::HoverTarget> xriTreffer;
    /// Progress ring (optional); its fill amount shows the dwell progress.
    Ref<Image> ringFortschritt;
    /// How long the aim must be held, in seconds; ≤ 0 makes the button inert.
    float verweildauer = 2.0f;
    /// Accumulated dwell, always within 0 … verweildauer.
    float _verweilt = 0.0f;
    /// Fired; stays set until the button is enabled again.
    bool _gewaehlt = false;
    /// Raised once per firing with the button itself. Subscribers are not
    /// owned and unsubscribe before they die.
    Event<VerweilKnopf&> Gewaehlt;

protected:
    void Awake() override;
    void OnEnable() override;
    void Update() override;

private:
    void SetRingFill(float fuellung);
};

}  // namespace obl
