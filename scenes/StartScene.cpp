#include "scenes/StartScene.h"

#include "device/AndroidPermissionManager.h"
#include "engine/Engine.h"
#include "engine/Image.h"
#include "engine/SceneObject.h"
#include "engine/Text.h"
#include "interaction/VerweilKnopf.h"
#include "platform/meta/RayInteractable.h"
#include "platform/xr/HoverTarget.h"
#include "scenes/ExperienceStill.h"
#include "scenes/SceneParts.h"
#include "scenes/StartSceneData.h"
#include "start/ErlebnisSchaltflaeche.h"
#include "start/StartAuswahl.h"
#include "start/StartLaden.h"
#include "start/VersionOverlay.h"

namespace obl::scenes {

namespace {

constexpr Color kKnopfFarbe{0.2f, 0.2f, 0.2f, 0.95f};

/// The label in the upper half of a button, the ring below it.
UiPlatz BeschriftungsPlatz(const UiPlatz& knopf) {
    return {{0.0f, knopf.groesse.y * 0.22f}, {knopf.groesse.x - 20.0f, knopf.groesse.y * 0.45f}};
}

UiPlatz RingPlatz(const UiPlatz& knopf, const UiPlatz& ring) {
    return {{ring.mitte.x, ring.mitte.y - knopf.groesse.y * 0.22f}, ring.groesse};
}

/// A hit surface for both input stacks on `object`.
struct Treffer {
    meta::RayInteractable& ray;
    xr::HoverTarget& hover;
};

Treffer Trefferflaeche(SceneObject& object) {
    return {object.AddComponent<meta::RayInteractable>(), object.AddComponent<xr::HoverTarget>()};
}

VerweilKnopf& AntwortKnopf(Engine& e, SceneObject& frage, const KnopfDaten& k, const StartSceneData& d) {
    SceneObject& object = UiElement(e, k.objekt, frage, k.platz);
    object.AddComponent<Image>().color = kKnopfFarbe;
    const Treffer treffer = Trefferflaeche(object);
    TextFeld(e, "Beschriftung", object, BeschriftungsPlatz(k.platz), k.beschriftung, d.knopfSchriftgroesse);
    Image& ring = Ring(e, object, RingPlatz(k.platz, d.ringPlatz));

    auto& knopf = object.AddComponent<VerweilKnopf>();
    knopf.zielTreffer = treffer.ray;
    knopf.xriTreffer = treffer.hover;
    knopf.ringFortschritt = ring;
    return knopf;
}

ErlebnisSchaltflaeche& ErlebnisKnopf(Engine& e, SceneObject& auswahl, const StartSceneData::Erlebnis& erlebnis,
                                     const StartSceneData& d) {
    const KnopfDaten& k = erlebnis.knopf;
    SceneObject& object = UiElement(e, k.objekt, auswahl, k.platz);
    object.AddComponent<Image>().color = kKnopfFarbe;
    // The first child, so the label and the ring lie over the picture.
    Image& standbild = UiElement(e, "Standbild", object, {{0.0f, 0.0f}, k.platz.groesse}).AddComponent<Image>();
    standbild.raycastTarget = false;
    // Dimmed, so the white label stands out on any picture.
    standbild.color = {0.55f, 0.55f, 0.55f, 1.0f};
    standbild.SetEnabled(false);
    auto& still = object.AddComponent<ExperienceStill>();
    still.erlebnisKennung = erlebnis.erlebnisKennung;
    still.bild = standbild;
    // On its own child: a locked button takes its surface away from the rays
    // and keeps its label.
    const Treffer treffer = Trefferflaeche(UiElement(e, "Trefferflaeche", object, {{0.0f, 0.0f}, k.platz.groesse}));
    Text& beschriftung =
        TextFeld(e, "Beschriftung", object, BeschriftungsPlatz(k.platz), k.beschriftung, d.kachelSchriftgroesse);
    Image& ring = Ring(e, object, RingPlatz(k.platz, d.ringPlatz));

    auto& knopf = object.AddComponent<ErlebnisSchaltflaeche>();
    knopf.beschriftung = k.beschriftung;
    knopf.szenenName = erlebnis.szenenName;
    knopf.zielTreffer = treffer.ray;
    knopf.xriTreffer = treffer.hover;
    knopf.beschriftungsFeld = beschriftung;
    knopf.kreis = ring.gameObject();
    knopf.ringFortschritt = ring;
    return knopf;
}

}  // namespace

void StartScene::Build(Engine& e, const StartSceneData& d) {
    const Grundausstattung g = BaueGrundausstattung(e);
    // Outside both roots: deactivating a root ends the routines below it.
    auto& laden = e.CreateObject("StartLaden").AddComponent<StartLaden>();

    SceneObject& frage = WeltCanvas(e, "FrageWurzel", g.inhalt, d.frageOrt, d.frageGroesse);
    TextFeld(e, "FrageText", frage, d.frageTextPlatz, d.frageText, d.frageSchriftgroesse);
    VerweilKnopf& ja = AntwortKnopf(e, frage, d.jaKnopf, d);
    VerweilKnopf& nein = AntwortKnopf(e, frage, d.neinKnopf, d);
    // Filled by the sequence.
    Text& restzeit = TextFeld(e, "RestzeitFeld", frage, d.restzeitPlatz, "", d.restzeitSchriftgroesse);

    SceneObject& auswahl = WeltCanvas(e, "AuswahlWurzel", g.inhalt, d.auswahlOrt, d.auswahlGroesse);
    auto& startAuswahl = auswahl.AddComponent<StartAuswahl>();
    TextFeld(e, "AuswahlTitel", auswahl, d.auswahlTitelPlatz, d.auswahlTitel, d.auswahlTitelSchriftgroesse);
    for (const StartSceneData::Erlebnis& erlebnis : d.erlebnisse) {
        startAuswahl.schaltflaechen.emplace_back(ErlebnisKnopf(e, auswahl, erlebnis, d));
    }
    startAuswahl.recenterer = g.recenterer;
    startAuswahl.cameraRig = g.rig;

    // Shared storage holds the videos of both experiences.
    e.CreateObject("AndroidPermissionManager").AddComponent<AndroidPermissionManager>();
    e.CreateObject("VersionOverlay").AddComponent<VersionOverlay>().versionText = d.versionText;

    laden.videoDownloader = g.downloader;
    laden.frageWurzel = frage;
    laden.jaKnopf = ja;
    laden.neinKnopf = nein;
    laden.restzeitFeld = restzeit;
    laden.auswahlWurzel = auswahl;
    laden.recenterer = g.recenterer;
}

}  // namespace obl::scenes
