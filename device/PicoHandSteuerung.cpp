/*
 * Feeds one hand's controller state and its grip, aim and touch points from hand tracking or from
 * the controller device. UpdateTrackingInput chooses the source, switches the models and places
 * the points; UpdateInput turns a closed hand, a pinch or a button into select, activate and UI
 * press. The two are linked by _handModus, which the tracking pass sets and the input pass reads,
 * so input follows the mode of the latest tracking update. Joint poses are applied with
 * SetPositionAndRotation, aim ray and controller poses through the local fields.
 */
#include "device/PicoHandSteuerung.h"

#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>

#include "engine/Describe.h"
#include "engine/Format.h"
#include "engine/Log.h"
#include "engine/ThreadCheck.h"
#include "platform/xr/InputDevices.h"

namespace obl {

namespace {

using pico::HandJoint;

constexpr int JointIndex(HandJoint j) { return static_cast<int>(j); }

// Index, middle, ring and little fingertip; the thumb does not count.
constexpr std::array<int, 4> kFingertips{JointIndex(HandJoint::IndexTip), JointIndex(HandJoint::MiddleTip),
                                         JointIndex(HandJoint::RingTip), JointIndex(HandJoint::LittleTip)};
// Shorter than this, a hand or a direction is degenerate.
constexpr float kSmallestHandSize = 0.001f;
// Compared with squared lengths, so it corresponds to a length of 0.001 and spares the square
// root.
constexpr float kSmallestSquare = 0.000001f;

// An empty reference is skipped, so each model is optional.
void SetShown(const Ref<SceneObject>& objekt, bool sichtbar) {
    if (SceneObject* o = objekt.Get()) {
        o->SetActive(sichtbar);
    }
}

}  // namespace

const char* ToString(PicoHandSteuerung::Seite seite) {
    return seite == PicoHandSteuerung::Seite::Links ? "Links" : "Rechts";
}

// --- tracking ------------------------------------------------------------------

void PicoHandSteuerung::UpdateTrackingInput(xr::XRControllerState& controllerState) {
    OBL_ASSERT_MAIN_THREAD();
    // The base call comes first so that the values set below are the ones that stay.
    XRController::UpdateTrackingInput(controllerState);
    // The points are placed here; the framework must not move this object.
    controllerState.inputTrackingState = xr::InputTrackingState::None;
    const bool handAktiv = HandverfolgungLaeuft();
    // Has to run before the joint test: GelenkeBrauchbar wants the hand model active, and this
    // call may be what activates it.
    ModelleSchalten(handAktiv);
    if (handAktiv && GelenkeBrauchbar()) {
        controllerState.isTracked = true;
        AusHandSetzen();
        return;
    }
    // Also reached when hand tracking is on but its joints are unusable. The points then follow
    // the device at this hand's node, while the controller models stay hidden.
    const xr::InputDevice geraet = Geraet();
    controllerState.isTracked =
        geraet.isValid() && geraet.TryGetFeatureValue(xr::CommonUsages::isTracked).value_or(false);
    AusControllerSetzen(geraet);
}

xr::InputDevice PicoHandSteuerung::Geraet() const {
    return xr::InputDevices::GetDeviceAtNode(IstLinkeHand() ? xr::XRNode::LeftHand : xr::XRNode::RightHand);
}

// Both queries must agree. An exception counts as "no hand tracking" and is logged only the first
// time, since the question comes up again with each tracking update.
bool PicoHandSteuerung::HandverfolgungLaeuft() {
    try {
        return pico::PicoSettings::IsHandTrackingEnabled() &&
               pico::PicoSettings::GetActiveInputDevice() == pico::ActiveInputDevice::HandTracking;
    } catch (const std::exception& e) {
        if (!_abfrageFehlerGemeldet) {
            Log::Warning(Format("PICO-HAND {0}: Handverfolgung nicht abfragbar ({1}: ", ToString(seite),
                                ShortTypeName(typeid(e))) +
                             e.what() + "). Es bleibt beim Controller.",
                         this);
            _abfrageFehlerGemeldet = true;
        }
        return false;
    }
}

void PicoHandSteuerung::ModelleSchalten(bool handAktiv) {
    const pico::ControllerDevice geraet = Geraetetyp();
    // _modusBekannt lets the first call through whatever the other fields hold, so the models are
    // set at least once. After that only a change of mode or device does any work or logging.
    if (_modusBekannt && handAktiv == _handModus && geraet == _geraet) {
        return;
    }
    _handModus = handAktiv;
    _geraet = geraet;
    _modusBekannt = true;
    const bool neo3 = geraet == pico::ControllerDevice::Neo3;
    SetShown(handmodell, handAktiv);
    // Every device type but Neo3 gets the Pico 4 model, and so does a failed query, for which
    // Geraetetyp returns PICO4.
    SetShown(controllerPico4, !handAktiv && !neo3);
    SetShown(controllerNeo3, !handAktiv && neo3);
    Log::Info(Format("PICO-HAND {0}: {1} aktiv, Gerät={2}.", ToString(seite),
                     handAktiv ? "Handverfolgung" : "Controller", pico::ToString(geraet)),
              this);
}

pico::ControllerDevice PicoHandSteuerung::Geraetetyp() const {
    try {
        return pico::PicoSettings::GetControllerDeviceType();
    } catch (const std::exception&) {
        return pico::ControllerDevice::PICO4;
    }
}

bool PicoHandSteuerung::GelenkeBrauchbar() const {
    const pico::HandTracking* h = hand.Get();
    const SceneObject* modell = handmodell.Get();
    // A joint list that is too short makes the whole hand unusable for placing points, as does an
    // inactive hand model.
    return h && h->computed && h->handJoints.size() >= static_cast<std::size_t>(pico::HandTracking::JointCount) &&
           modell && modell->activeInHierarchy();
}

// Gives null when there is no hand; callers check each result before using it.
Transform* PicoHandSteuerung::Gelenk(int gelenk) const {
    const pico::HandTracking* h = hand.Get();
    return h ? h->Joint(gelenk) : nullptr;
}

// --- points from the hand --------------------------------------------------------

void PicoHandSteuerung::AusHandSetzen() {
    SetzeGriffhaltung();
    AusGelenk(tippPunkt.Get(), JointIndex(HandJoint::IndexTip));
    const pico::HandTracking* h = hand.Get();
    // Without a valid ray the aim point keeps its last pose, while grip and touch point still
    // follow the joints.
    if (Transform* zeiger = zeigepunkt.Get(); zeiger && h && h->aimRayValid) {
        zeiger->localPosition = h->aimRayPose.position;
        zeiger->localRotation = h->aimRayPose.orientation;
    }
}

void PicoHandSteuerung::SetzeGriffhaltung() {
    Transform* griff = greifpunkt.Get();
    if (!griff) {
        return;
    }
    const Transform* handflaeche = Gelenk(JointIndex(HandJoint::Palm));
    const Transform* zeigeKnoechel = Gelenk(JointIndex(HandJoint::IndexMetacarpal));
    const Transform* kleinKnoechel = Gelenk(JointIndex(HandJoint::LittleMetacarpal));
    if (handflaeche && zeigeKnoechel && kleinKnoechel) {
        Vec3 summe = Vec3::Zero();
        int spitzen = 0;
        for (const int spitze : kFingertips) {
            if (const Transform* t = Gelenk(spitze)) {
                summe += t->position();
                ++spitzen;
            }
        }
        // quer runs across the hand from the index to the little finger side, reichweite from the
        // palm to the mean of the fingertips found. The grip point lies the fraction GriffTiefe
        // along reichweite: with a reach of 0.08 it sits 0.08 * GriffTiefe from the palm.
        const Vec3 quer = kleinKnoechel->position() - zeigeKnoechel->position();
        const Vec3 reichweite =
            spitzen > 0 ? summe / static_cast<float>(spitzen) - handflaeche->position() : Vec3::Zero();
        // Vectors this short give no dependable direction to normalize. A reach of 0.0005 squares
        // to 0.00000025 and falls through to the palm pose; one of 0.05 squares to 0.0025 and
        // passes.
        if (spitzen > 0 && quer.SqrMagnitude() >= kSmallestSquare && reichweite.SqrMagnitude() >= kSmallestSquare) {
            griff->SetPositionAndRotation(handflaeche->position() + reichweite * GriffTiefe,
                                          Quat::LookRotation(quer.Normalized(), reichweite.Normalized()));
            return;
        }
    }
    // Knuckles or tips missing or on top of each other: hold at the palm.
    AusGelenk(griff, JointIndex(HandJoint::Palm));
}

// Does nothing if either end is null, so the target keeps its last pose when the joint is missing.
void PicoHandSteuerung::AusGelenk(Transform* ziel, int gelenk) const {
    const Transform* quelle = Gelenk(gelenk);
    if (ziel && quelle) {
        ziel->SetPositionAndRotation(quelle->position(), quelle->rotation());
    }
}

// --- points from the controller ------------------------------------------------------

void PicoHandSteuerung::AusControllerSetzen(const xr::InputDevice& geraet) {
    if (!geraet.isValid()) {
        return;  // the points keep their last pose
    }
    // Position and rotation fall back separately, so a device that reports only its rotation still
    // turns the points, placed at the local origin.
    const Vec3 position = geraet.TryGetFeatureValue(xr::CommonUsages::devicePosition).value_or(Vec3::Zero());
    const Quat drehung = geraet.TryGetFeatureValue(xr::CommonUsages::deviceRotation).value_or(Quat::Identity());
    Lokal(greifpunkt.Get(), position, drehung);
    Lokal(zeigepunkt.Get(), position, drehung);
    // The offset is turned with the controller before it is added, so the touch point stays ahead
    // along the controller's own z axis whichever way it points.
    Lokal(tippPunkt.Get(), position + drehung * Vec3(0.0f, 0.0f, TippVorlaufController), drehung);
    // Both models follow the pose, including a hidden one, so switching between them needs no
    // extra placement.
    for (const Ref<SceneObject>* modell : {&controllerPico4, &controllerNeo3}) {
        if (SceneObject* o = modell->Get()) {
            Lokal(&o->transform(), position, drehung);
        }
    }
}

void PicoHandSteuerung::Lokal(Transform* ziel, Vec3 position, Quat drehung) {
    if (ziel) {
        ziel->localPosition = position;
        ziel->localRotation = drehung;
    }
}

// --- input ------------------------------------------------------------------------------

void PicoHandSteuerung::UpdateInput(xr::XRControllerState& controllerState) {
    OBL_ASSERT_MAIN_THREAD();
    XRController::UpdateInput(controllerState);
    // Belongs before the SetFrameState calls, since resetting afterwards would wipe what they
    // record for this frame.
    controllerState.ResetFrameDependentStates();
    bool gedrueckt = false;
    float wert = 0.0f;
    // Hand mode without a hand object falls through to the buttons.
    if (const pico::HandTracking* h = hand.Get(); _handModus && h) {
        // Evaluated on its own and not inside the || below, because the call also updates
        // _handGeschlossen; a pinch must not cut that short.
        const bool geschlossen = HandIstGeschlossen();
        gedrueckt = geschlossen || h->pinching;
        // A closed hand gives the full 1.0 even at a pinch strength of 0.2; an open one passes the
        // 0.2 on.
        wert = std::max(h->pinchStrength, geschlossen ? 1.0f : 0.0f);
    } else {
        const xr::InputDevice geraet = Geraet();
        gedrueckt = Taste(geraet, xr::CommonUsages::gripButton) || Taste(geraet, xr::CommonUsages::triggerButton);
        wert = gedrueckt ? 1.0f : 0.0f;
    }
    controllerState.selectInteractionState.SetFrameState(gedrueckt, wert);
    controllerState.activateInteractionState.SetFrameState(gedrueckt, wert);
    controllerState.uiPressInteractionState.SetFrameState(gedrueckt, wert);
}

bool PicoHandSteuerung::Taste(const xr::InputDevice& geraet, xr::InputFeatureUsage<bool> taste) {
    return geraet.isValid() && geraet.TryGetFeatureValue(taste).value_or(false);
}

// Judges closure by the mean distance of the fingertips from the palm, relative to the span from
// wrist to middle knuckle. The early returns answer "open" but leave _handGeschlossen alone, so
// the remembered state outlasts a gap in the joints.
bool PicoHandSteuerung::HandIstGeschlossen() {
    const pico::HandTracking* h = hand.Get();
    if (!h || h->handJoints.empty()) {
        return false;
    }
    const Transform* handflaeche = Gelenk(JointIndex(HandJoint::Palm));
    const Transform* handgelenk = Gelenk(JointIndex(HandJoint::Wrist));
    const Transform* mittelKnoechel = Gelenk(JointIndex(HandJoint::MiddleProximal));
    if (!handflaeche || !handgelenk || !mittelKnoechel) {
        return false;
    }
    const float handgroesse = Distance(handgelenk->position(), mittelKnoechel->position());
    // Keeps the division below away from a span near zero, as when joints coincide.
    if (handgroesse < kSmallestHandSize) {
        return false;
    }
    float summe = 0.0f;
    int spitzen = 0;
    for (const int spitze : kFingertips) {
        if (const Transform* t = Gelenk(spitze)) {
            summe += Distance(t->position(), handflaeche->position());
            ++spitzen;
        }
    }
    if (spitzen == 0) {
        return false;
    }
    // Dividing by the span makes the measure independent of hand size: tips 0.06 away on a span of
    // 0.10 give 0.6, and so do 0.048 on 0.08.
    const float verhaeltnis = summe / static_cast<float>(spitzen) / handgroesse;
    // The threshold depends on the previous answer: a closed hand is tested against SchwelleAuf,
    // an open one against SchwelleZu. As long as SchwelleAuf is the larger, a ratio between the
    // two keeps the current state and the grip does not flicker.
    _handGeschlossen = verhaeltnis < (_handGeschlossen ? SchwelleAuf : SchwelleZu);
    return _handGeschlossen;
}

}  // namespace obl
