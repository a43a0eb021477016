#pragma once
// One per hand on PICO headsets: feeds the interaction framework from the
// tracked hand or from the hand controller, whichever the system reports as
// active. It places the grab point, the fingertip point and the pointing ray
// itself (never through the controller state's pose), turns a fist or a pinch,
// or the grip or trigger button, into select, activate and UI press, and shows
// the matching model: the hand, the PICO 4 or the PICO Neo 3 controller.
// Main thread only.

#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "platform/pico/HandTracking.h"
#include "platform/pico/PicoSettings.h"
#include "platform/xr/InputDevice.h"
#include "platform/xr/XRController.h"

namespace obl {

class PicoHandSteuerung : public xr::XRController {
public:
    enum class Seite { Links = 0, Rechts = 1 };

    /// How far ahead of the controller's origin the fingertip point lies.
    static constexpr float TippVorlaufController = 0.05f;
    /// An open hand closes below this ratio of fingertip reach to hand size…
    static constexpr float SchwelleZu = 0.85f;
    /// …and a closed one opens again from this ratio on.
    static constexpr float SchwelleAuf = 1.0f;
    /// Where the grab point lies between the palm and the fingertips.
    static constexpr float GriffTiefe = 0.45f;

    Seite seite = Seite::Links;
    Ref<pico::HandTracking> hand;
    Ref<SceneObject> handmodell;
    Ref<SceneObject> controllerPico4;
    Ref<SceneObject> controllerNeo3;
    Ref<Transform> greifpunkt;
    Ref<Transform> tippPunkt;
    Ref<Transform> zeigepunkt;

    bool IstLinkeHand() const { return seite == Seite::Links; }
    pico::HandTracking* Handmodell() const { return hand.Get(); }

protected:
    void UpdateTrackingInput(xr::XRControllerState& controllerState) override;
    void UpdateInput(xr::XRControllerState& controllerState) override;

private:
    xr::InputDevice Geraet() const;
    bool HandverfolgungLaeuft();
    void ModelleSchalten(bool handAktiv);
    pico::ControllerDevice Geraetetyp() const;
    bool GelenkeBrauchbar() const;
    Transform* Gelenk(int gelenk) const;
    void AusHandSetzen();
    void SetzeGriffhaltung();
    void AusGelenk(Transform* ziel, int gelenk) const;
    void AusControllerSetzen(const xr::InputDevice& geraet);
    bool HandIstGeschlossen();
    static void Lokal(Transform* ziel, Vec3 position, Quat drehung);
    static bool Taste(const xr::InputDevice& geraet, xr::InputFeatureUsage<bool> taste);

    bool _handModus = false;
    bool _handGeschlossen = false;
    bool _modusBekannt = false;
    pico::ControllerDevice _geraet = pico::ControllerDevice::PICO4;
    bool _abfrageFehlerGemeldet = false;
};

/// "Links" or "Rechts".
const char* ToString(PicoHandSteuerung::Seite seite);

}  // namespace obl
