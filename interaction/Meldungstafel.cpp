/*
 * Builds a world-space message panel on demand and keeps its text current. Show is the owner's
 * entry: when the text reference is empty it runs Build, stores the canvas and text in the owner's
 * references, places the panel, and then writes the message. Build leaves the object creation to
 * BuildParts and turns a missing font or an exception into a log entry and an empty result. Place
 * asks HeadAnchor for the head and falls back to a fixed pose.
 */
#include "interaction/Meldungstafel.h"

#include <exception>
#include <memory>
#include <utility>

#include "engine/Canvas.h"
#include "engine/Describe.h"
#include "engine/Engine.h"
#include "engine/Font.h"
#include "engine/Format.h"
#include "engine/Image.h"
#include "engine/Log.h"
#include "engine/RectTransform.h"
#include "engine/SceneObject.h"
#include "engine/Text.h"
#include "engine/ThreadCheck.h"
#include "interaction/HeadAnchor.h"

namespace obl {

namespace {

constexpr Vec2 kPanelSize{900.0f, 280.0f};
constexpr float kScale = 0.001f;  // one canvas unit is 1 mm
// Offsets from the panel's corners: they leave the text 900 - 60 = 840 by 280 - 40 = 240 canvas
// units.
constexpr Vec2 kTextInsetLowerLeft{30.0f, 20.0f};
constexpr Vec2 kTextInsetUpperRight{-30.0f, -20.0f};
constexpr Vec3 kPlaceWithoutHead{0.0f, 1.5f, 2.0f};

constexpr const char* kNoFont = "keine eingebaute Schrift verfügbar";

Meldungstafel::Parts BuildParts(Engine& e, const std::string& name, std::shared_ptr<Font> font, float opacity,
                                Ref<SceneObject>& wurzel) {
    SceneObject& canvasObj = e.CreateObject(name);
    // Handed out before any component is added, so that Build can still find and destroy the
    // half-built root when a later step throws.
    wurzel = canvasObj;
    Canvas& canvas = canvasObj.AddComponent<Canvas>();
    canvas.renderMode = Canvas::RenderMode::WorldSpace;
    canvas.rectTransform().SetSizeDelta(kPanelSize);
    canvasObj.transform().localScale = Vec3{kScale, kScale, kScale};

    SceneObject& panel = e.CreateObject("Panel", &canvasObj);
    RectTransform::Of(panel).Stretch();
    panel.AddComponent<Image>().color = Color{0.0f, 0.0f, 0.0f, opacity};

    SceneObject& textObj = e.CreateObject("Text", &panel);
    Text& text = textObj.AddComponent<Text>();
    RectTransform& rt = text.rectTransform();
    rt.Stretch();
    rt.offsetMin = kTextInsetLowerLeft;
    rt.offsetMax = kTextInsetUpperRight;
    text.color = Color::White();
    text.alignment = Text::TextAnchor::MiddleCenter;
    text.fontSize = Meldungstafel::kFontSize;
    text.font = std::move(font);
    return {&canvas, &text};
}

}  // namespace

std::optional<Meldungstafel::Parts> Meldungstafel::Build(Engine& engine, const std::string& name, const Object* kontext,
                                                         float opacity) {
    OBL_ASSERT_MAIN_THREAD();
    // Without a font the text draws nothing, and a blank black panel would
    // tell the user less than the log does.
    auto font = Font::GetBuiltin(Font::kLegacyRuntime, Font::kArial);
    if (!font) {
        Log::Error(Format("Meldungstafel konnte nicht aufgebaut werden: {0}", kNoFont), kontext);
        return std::nullopt;
    }
    Ref<SceneObject> wurzel;
    try {
        return BuildParts(engine, name, std::move(font), opacity, wurzel);
    } catch (...) {
        // The engine failing to make an object is not foreseen; the message
        // still reaches the log.
        Log::Error(Format("Meldungstafel konnte nicht aufgebaut werden: {0}", Describe(std::current_exception())),
                   kontext);
    }
    // Reached only after an exception. The reference is still empty if creating the root itself
    // threw, and then there is nothing to destroy.
    if (SceneObject* obj = wurzel.Get()) {
        engine.Destroy(*obj);
    }
    return std::nullopt;
}

void Meldungstafel::Place(Transform& tafel, const meta::CameraRig* rig, Placement platz) {
    OBL_ASSERT_MAIN_THREAD();
    const Transform* head = HeadAnchor::Resolve(rig);
    if (!head) {
        tafel.SetPositionAndRotation(kPlaceWithoutHead, Quat::Identity());
        return;
    }
    const Vec3 f = HeadAnchor::Blickrichtung(*head);
    // f has no vertical part, so the distance is purely horizontal whatever the head's pitch: with
    // the default placement and eyes at 1.6 m, the panel stands 1.4 m ahead at 1.55 m.
    tafel.SetPositionAndRotation(head->position() + platz.abstand * f + Vec3{0.0f, platz.height, 0.0f},
                                 Quat::LookRotation(f, Vec3::Up()));
}

void Meldungstafel::Show(Engine& engine, const std::string& name, const Object* kontext, Ref<Canvas>& canvas,
                         Ref<Text>& text, const std::string& inhalt, const meta::CameraRig* rig, Placement platz) {
    OBL_ASSERT_MAIN_THREAD();
    // Placement happens only on the call that builds; a later message changes the text and leaves
    // the panel where it stands. After a failed build the canvas is empty too, so Place does
    // nothing.
    if (!text) {
        const auto teile = Build(engine, name, kontext, platz.opacity);
        canvas.Reset(teile ? teile->canvas : nullptr);
        text.Reset(teile ? teile->text : nullptr);
        Place(canvas, rig, platz);
    }
    if (Text* t = text.Get()) {
        t->text = inhalt;
    }
}

void Meldungstafel::Place(const Ref<Canvas>& canvas, const meta::CameraRig* rig, Placement platz) {
    if (Canvas* c = canvas.Get()) {
        Place(c->transform(), rig, platz);
    }
}

}  // namespace obl
