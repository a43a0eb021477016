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

constexpr Color kButtonColor{0.2f, 0.2f, 0.2f, 0.95f};

// A label's line box per unit of font size: DejaVu Sans's 1.164 em and a
// little air; the ring's distance from the button's left edge and its gap
// to the label.
constexpr float kLabelLine = 1.25f;
constexpr float kRingInset = 10.0f;
constexpr float kLabelRingGap = 6.0f;

/// The label centred in the button, the ring at its left, clear of the
/// label: the label's line keeps the same margin on the right, so that it
/// stays centred.
struct LabelAndRing {
    UiRect label;
    UiRect ring;
};

LabelAndRing Layout(const UiRect& button, const UiRect& ring, int fontSize) {
    const float line = static_cast<float>(fontSize) * kLabelLine;
    const float side = kRingInset + ring.size.x + kLabelRingGap;
    return {{{0.0f, 0.0f}, {button.size.x - 2.0f * side, line}},
            {{-button.size.x / 2.0f + kRingInset + ring.size.x / 2.0f, ring.center.y}, ring.size}};
}

/// A hit surface for both input stacks on `object`.
struct HitTargets {
    meta::RayInteractable& ray;
    xr::HoverTarget& hover;
};

// Both components must sit on the same object, since the buttons take one from each input stack.
HitTargets AddHitTargets(SceneObject& object) {
    return {object.AddComponent<meta::RayInteractable>(), object.AddComponent<xr::HoverTarget>()};
}

VerweilKnopf& AnswerButton(Engine& e, SceneObject& question, const ButtonData& k, const StartSceneData& d) {
    SceneObject& frame = HoverFrameFor(e, k.object + "Hover", question, k.rect);
    SceneObject& object = UiElement(e, k.object, question, k.rect);
    object.AddComponent<Image>().color = kButtonColor;
    const HitTargets treffer = AddHitTargets(object);
    ShowHoverFrame(object, frame, &treffer.hover, &treffer.ray);
    const LabelAndRing lage = Layout(k.rect, d.ringRect, d.buttonFontSize);
    TextField(e, "Beschriftung", object, lage.label, k.beschriftung, d.buttonFontSize);
    Image& ring = Ring(e, object, lage.ring);

    auto& button = object.AddComponent<VerweilKnopf>();
    button.zielTreffer = treffer.ray;
    button.xriTreffer = treffer.hover;
    button.ringFortschritt = ring;
    return button;
}

ErlebnisSchaltflaeche& ExperienceButton(Engine& e, SceneObject& auswahl, const StartSceneData::Erlebnis& erlebnis,
                                        const StartSceneData& d) {
    const ButtonData& k = erlebnis.button;
    SceneObject& frame = HoverFrameFor(e, k.object + "Hover", auswahl, k.rect);
    SceneObject& object = UiElement(e, k.object, auswahl, k.rect);
    object.AddComponent<Image>().color = kButtonColor;
    // The first child, so the label and the ring lie over the picture.
    Image& standbild = UiElement(e, "Standbild", object, {{0.0f, 0.0f}, k.rect.size}).AddComponent<Image>();
    standbild.raycastTarget = false;
    // Dimmed, so the white label keeps 4.5:1 even on a white picture.
    standbild.color = {0.45f, 0.45f, 0.45f, 1.0f};
    standbild.SetEnabled(false);
    auto& still = object.AddComponent<ExperienceStill>();
    still.erlebnisKennung = erlebnis.erlebnisKennung;
    still.picture = standbild;
    // On its own child: a locked button takes its surface away from the rays
    // and keeps its label.
    const HitTargets treffer = AddHitTargets(UiElement(e, "Trefferflaeche", object, {{0.0f, 0.0f}, k.rect.size}));
    ShowHoverFrame(object, frame, &treffer.hover, &treffer.ray);
    const LabelAndRing lage = Layout(k.rect, d.ringRect, d.tileFontSize);
    Text& beschriftung = TextField(e, "Beschriftung", object, lage.label, k.beschriftung, d.tileFontSize);
    Image& ring = Ring(e, object, lage.ring);

    auto& button = object.AddComponent<ErlebnisSchaltflaeche>();
    button.beschriftung = k.beschriftung;
    button.szenenName = erlebnis.szenenName;
    button.zielTreffer = treffer.ray;
    button.xriTreffer = treffer.hover;
    button.beschriftungsFeld = beschriftung;
    button.kreis = ring.gameObject();
    button.ringFortschritt = ring;
    return button;
}

}  // namespace

void StartScene::Build(Engine& e, const StartSceneData& d, const SoundSource& sounds) {
    const SceneBasics g = BuildSceneBasics(e, sounds);
    // Outside both roots: deactivating a root ends the routines below it.
    auto& laden = e.CreateObject("StartLaden").AddComponent<StartLaden>();

    SceneObject& question = WorldCanvas(e, "FrageWurzel", g.content, d.questionPosition, d.questionSize);
    TextField(e, "FrageText", question, d.questionTextRect, d.questionText, d.questionFontSize);
    VerweilKnopf& ja = AnswerButton(e, question, d.jaKnopf, d);
    VerweilKnopf& nein = AnswerButton(e, question, d.neinKnopf, d);
    // Filled by the sequence.
    Text& restzeit = TextField(e, "RestzeitFeld", question, d.timeLeftRect, "", d.timeLeftFontSize);

    SceneObject& auswahl = WorldCanvas(e, "AuswahlWurzel", g.content, d.selectionPosition, d.selectionSize);
    auto& startAuswahl = auswahl.AddComponent<StartAuswahl>();
    TextField(e, "AuswahlTitel", auswahl, d.selectionTitleRect, d.selectionTitle, d.selectionTitleFontSize);
    for (const StartSceneData::Erlebnis& erlebnis : d.experiences) {
        startAuswahl.schaltflaechen.emplace_back(ExperienceButton(e, auswahl, erlebnis, d));
    }
    startAuswahl.recenterer = g.recenterer;
    startAuswahl.cameraRig = g.rig;

    // Shared storage holds the videos of both experiences.
    e.CreateObject("AndroidPermissionManager").AddComponent<AndroidPermissionManager>();
    e.CreateObject("VersionOverlay").AddComponent<VersionOverlay>().versionText = d.versionText;

    laden.videoDownloader = g.downloader;
    laden.frageWurzel = question;
    laden.jaKnopf = ja;
    laden.neinKnopf = nein;
    laden.restzeitFeld = restzeit;
    laden.auswahlWurzel = auswahl;
    laden.recenterer = g.recenterer;
}

}  // namespace obl::scenes
