/*
 * Builds the objects of the PICO hand input, one set per side, differing only in names, side and
 * hand type. The controlling component comes first, is then given its hand, models and points, and
 * BuildPointerModels finally fills these with visible bodies.
 */
#include "scenes/PicoHands.h"

#include <string>

#include "device/PicoHandSteuerung.h"
#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "platform/pico/HandTracking.h"
#include "scenes/PointerModels.h"

namespace obl::scenes {

namespace {

PicoHandSteuerung& BuildSide(Engine& e, SceneObject& raum, PicoHandSteuerung::Seite seite) {
    const std::string name = ToString(seite);
    auto& steuerung = e.CreateObject("PicoHand" + name, &raum).AddComponent<PicoHandSteuerung>();
    steuerung.seite = seite;

    auto& hand = e.CreateObject("Hand" + name, &raum).AddComponent<pico::HandTracking>();
    hand.handType = seite == PicoHandSteuerung::Seite::Links ? pico::HandType::HandLeft : pico::HandType::HandRight;
    hand.CreateJoints();
    // Linked before the models are built, because the hand model copies this reference.
    steuerung.hand = hand;

    steuerung.handmodell = e.CreateObject("Handmodell" + name, &raum);
    steuerung.controllerPico4 = e.CreateObject("ControllerPico4" + name, &raum);
    steuerung.controllerNeo3 = e.CreateObject("ControllerNeo3" + name, &raum);
    steuerung.greifpunkt = e.CreateObject("Greifpunkt" + name, &raum).transform();
    steuerung.tippPunkt = e.CreateObject("TippPunkt" + name, &raum).transform();
    steuerung.zeigepunkt = e.CreateObject("Zeigepunkt" + name, &raum).transform();
    // Must come last: it dereferences the hand model, both controller models and the pointing
    // point set above.
    BuildPointerModels(e, steuerung);
    return steuerung;
}

}  // namespace

PicoHands BuildPicoHands(Engine& e, SceneObject& trackingSpace) {
    // Braced initialisers run left to right, so the left side's objects are created first.
    return {BuildSide(e, trackingSpace, PicoHandSteuerung::Seite::Links),
            BuildSide(e, trackingSpace, PicoHandSteuerung::Seite::Rechts)};
}

}  // namespace obl::scenes
