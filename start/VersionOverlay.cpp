/*
 * Builds a canvas, a box below it and a text below the box, waits, and then destroys the canvas
 * object. Start only launches the routine; `_canvas` is what it carries across the wait to find
 * the overlay again.
 */
#include "start/VersionOverlay.h"

#include "engine/CanvasScaler.h"
#include "engine/Engine.h"
#include "engine/Font.h"
#include "engine/GraphicRaycaster.h"
#include "engine/Image.h"
#include "engine/RectTransform.h"
#include "engine/SceneObject.h"
#include "engine/Text.h"

namespace obl {

namespace {

constexpr Vec2 kCenter{0.5f, 0.5f};
constexpr Vec2 kBoxSize{220.0f, 40.0f};
constexpr int kFontSize = 18;

}  // namespace

void VersionOverlay::Start() { StartRoutine(Ablauf()); }

Routine VersionOverlay::Ablauf() {
    CreateOverlay();
    co_await Seconds{displayDurationSeconds};
    // Looked up only after the wait, since the canvas may have gone in the meantime.
    if (Canvas* canvas = _canvas.Get()) {
        engine().Destroy(canvas->gameObject());
    }
}

void VersionOverlay::CreateOverlay() {
    Engine& e = engine();
    SceneObject& canvasObj = e.CreateObject("VersionOverlayCanvas");
    Canvas& canvas = canvasObj.AddComponent<Canvas>();
    canvas.renderMode = Canvas::RenderMode::ScreenSpaceOverlay;
    canvasObj.AddComponent<CanvasScaler>();
    canvasObj.AddComponent<GraphicRaycaster>();
    _canvas = canvas;

    SceneObject& box = e.CreateObject("BackgroundPanel", &canvasObj);
    RectTransform& boxRect = RectTransform::Of(box);
    // With both anchors on one point, the size delta is the box's full size, 220 by 40, and
    // position zero is the exact middle.
    boxRect.anchorMin = kCenter;
    boxRect.anchorMax = kCenter;
    boxRect.pivot = kCenter;
    boxRect.SetSizeDelta(kBoxSize);
    boxRect.SetAnchoredPosition({0.0f, 0.0f});
    box.AddComponent<Image>().color = Color{0.0f, 0.0f, 0.0f, 1.0f};

    SceneObject& textObj = e.CreateObject("VersionText", &box);
    Text& text = textObj.AddComponent<Text>();
    // The text area fills the box, so centring the text also centres it in the box.
    text.rectTransform().Stretch();
    text.text = versionText;
    text.color = Color::White();
    text.alignment = Text::TextAnchor::MiddleCenter;
    text.fontSize = kFontSize;
    text.font = Font::GetBuiltin(Font::kArial);
}

}  // namespace obl
