/*
 * Gives the hands, controllers and pointing rays their visible bodies, put together from plain
 * boxes and spheres. Body makes each piece as a child object; the hand model and the ray also keep
 * references to their pieces in the component that works with them, while the controller pieces
 * are fixed to their model object. BuildPointerModels runs all four builders for one side on
 * objects that must already exist.
 */
#include "scenes/PointerModels.h"

#include <string>

#include "device/HandVisual.h"
#include "device/PicoHandSteuerung.h"
#include "device/PointerRay.h"
#include "engine/Canvas.h"
#include "engine/Engine.h"
#include "engine/Image.h"
#include "engine/SceneObject.h"
#include "engine/ShapeRenderer.h"
#include "scenes/GeneratedPictures.h"
#include "scenes/SceneParts.h"

namespace obl::scenes {

namespace {

using Kind = ColliderShape::Kind;

constexpr Color kSkin{0.86f, 0.7f, 0.6f, 1.0f};
constexpr Color kShell{0.16f, 0.17f, 0.19f, 1.0f};
constexpr Color kLightShell{0.88f, 0.89f, 0.9f, 1.0f};
constexpr Color kBeam{0.55f, 0.85f, 1.0f, 0.85f};
// Metres, like all body sizes here: bones 14 mm, fingertips 16 mm and the beam 4 mm thick.
constexpr float kBoneThickness = 0.014f;
constexpr float kTipDiameter = 0.016f;
constexpr float kBeamThickness = 0.004f;
// The reticle's canvas: 24 mm across, over every panel.
constexpr Vec2 kReticleSize{24.0f, 24.0f};
constexpr int kOverPanels = 100;

// `place` and `turn` are relative to `parent`, so a piece follows its model wherever that is put.
ShapeRenderer& Body(Engine& e, const std::string& name, SceneObject& parent, Kind kind, Vec3 size, Color color,
                    Vec3 place = Vec3::Zero(), Quat turn = Quat::Identity()) {
    SceneObject& object = e.CreateObject(name, &parent);
    object.transform().localPosition = place;
    object.transform().localRotation = turn;
    auto& body = object.AddComponent<ShapeRenderer>();
    body.kind = kind;
    body.size = size;
    body.color = color;
    return body;
}

void HandModel(Engine& e, PicoHandSteuerung& s) {
    SceneObject& modell = *s.handmodell;
    auto& visual = modell.AddComponent<HandVisual>();
    visual.hand = s.hand;
    // One body per entry of Bones(), in the same order, so index i means the same bone in both
    // lists; the object names count from 1. The box is 1 long in z, so a z scale equals the length
    // in metres.
    for (std::size_t i = 0; i < HandVisual::Bones().size(); ++i) {
        visual.bones.emplace_back(Body(e, "Knochen" + std::to_string(i + 1), modell, Kind::Box,
                                       {kBoneThickness, kBoneThickness, 1.0f}, kSkin));
    }
    for (std::size_t i = 0; i < HandVisual::Tips().size(); ++i) {
        visual.tips.emplace_back(Body(e, "Fingerspitze" + std::to_string(i + 1), modell, Kind::Sphere,
                                      {kTipDiameter, kTipDiameter, kTipDiameter}, kSkin));
    }
}

// The PICO 4 controller: a grip tilted forward under a wide tracking ring
// that arches over the thumb, its open side towards the other hand.
void Pico4Body(Engine& e, SceneObject& modell) {
    // The box is centred 4.5 cm below the model's origin, which leaves the origin itself at the
    // head.
    Body(e, "Griff", modell, Kind::Box, {0.034f, 0.1f, 0.04f}, kShell, {0.0f, -0.045f, -0.01f},
         Quat::Euler(20.0f, 0.0f, 0.0f));
    Body(e, "Kopf", modell, Kind::Box, {0.04f, 0.02f, 0.05f}, kShell, {0.0f, 0.0f, 0.0f});
    constexpr int kRingPieces = 7;
    for (int i = 0; i < kRingPieces; ++i) {
        // Dividing by the pieces less one puts a piece on both ends: the angles run -90, -60, -30,
        // 0, 30, 60, 90. The cast keeps the division from dropping fractions.
        const float angle = -90.0f + 180.0f * static_cast<float>(i) / (kRingPieces - 1);
        const Quat turn = Quat::Euler(0.0f, 0.0f, angle);
        // The offset is turned first and shifted afterwards, which keeps the pieces on a half
        // circle of 5 cm radius: the middle one lands at y 0.055, the two ends at x 0.05 and -0.05
        // with y 0.005. Each piece is turned by the same angle and so lies along the arc.
        Body(e, "Ring" + std::to_string(i + 1), modell, Kind::Box, {0.022f, 0.008f, 0.014f}, kLightShell,
             turn * Vec3{0.0f, 0.05f, 0.0f} + Vec3{0.0f, 0.005f, -0.01f}, turn);
    }
}

// The PICO Neo 3 controller: a slimmer grip under a round, flat head.
void Neo3Body(Engine& e, SceneObject& modell) {
    Body(e, "Griff", modell, Kind::Box, {0.03f, 0.11f, 0.036f}, kLightShell, {0.0f, -0.05f, -0.012f},
         Quat::Euler(15.0f, 0.0f, 0.0f));
    Body(e, "Kopf", modell, Kind::Sphere, {0.055f, 0.055f, 0.055f}, kLightShell, {0.0f, 0.008f, 0.0f});
    // The head's top is at 0.008 + 0.0275 = 0.0355, so a ball centred at 0.036 shows about its
    // upper half.
    Body(e, "Stick", modell, Kind::Sphere, {0.012f, 0.012f, 0.012f}, kShell, {0.0f, 0.036f, 0.0f});
}

void Ray(Engine& e, PicoHandSteuerung& s) {
    // The ray sits on the pointing point itself, so beam and reticle are its children and move
    // with it.
    SceneObject& punkt = s.zeigepunkt->gameObject();
    auto& ray = punkt.AddComponent<PointerRay>();
    ray.controller = s;
    // `beam` already has its size; its slots are filled, not appended.
    for (std::size_t i = 0; i < ray.beam.size(); ++i) {
        ray.beam[i] =
            Body(e, "Strahl" + std::to_string(i + 1), punkt, Kind::Box, {kBeamThickness, kBeamThickness, 1.0f}, kBeam);
    }
    SceneObject& reticle = WorldCanvas(e, "Zielmarke" + std::string(ToString(s.seite)), punkt, {}, kReticleSize);
    // WorldCanvas has added both Canvas and Image, which is why these lookups are dereferenced
    // unchecked.
    reticle.GetComponent<Canvas>()->sortingOrder = kOverPanels;
    Image& bild = *reticle.GetComponent<Image>();
    // Replaces the dark panel colour WorldCanvas sets, which would tint the ring.
    bild.color = Color::White();
    bild.sprite = RingPicture();
    // The reticle marks the spot aimed at and must not become a target there itself.
    bild.raycastTarget = false;
    reticle.SetActive(false);
    ray.reticle = reticle;
}

}  // namespace

void BuildPointerModels(Engine& e, PicoHandSteuerung& steuerung) {
    // Needs `hand`, `seite`, the three model objects and `zeigepunkt` to be set on `steuerung`
    // beforehand.
    HandModel(e, steuerung);
    Pico4Body(e, *steuerung.controllerPico4);
    Neo3Body(e, *steuerung.controllerNeo3);
    Ray(e, steuerung);
}

}  // namespace obl::scenes
