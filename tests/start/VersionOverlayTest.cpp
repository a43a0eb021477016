/*
 * Checks the version box shown at the start: its canvas, its look, and how long it stays. Each
 * test adds the component, steps one frame so that the canvas appears, and then finds the canvas
 * by name, since the component hands out no reference to it. The timing tests run to just before
 * one second and then a little past it, with the game clock running, standing, or the canvas
 * already gone.
 */
#include "start/VersionOverlay.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/Canvas.h"
#include "engine/CanvasScaler.h"
#include "engine/Font.h"
#include "engine/GraphicRaycaster.h"
#include "engine/Image.h"
#include "engine/LogCapture.h"
#include "engine/RectTransform.h"
#include "engine/SceneObject.h"
#include "engine/Text.h"
#include "tests/support/EngineFixture.h"

namespace obl {
namespace {

using test::kExactFrame;

class VersionOverlayTest : public test::EngineTest {
protected:
    VersionOverlay& Build(const std::string& text = "v1.0.0") {
        auto& overlay = engine().CreateObject("Version").AddComponent<VersionOverlay>();
        // Set after the component is added but before the first step, which is when the tests
        // expect the canvas to appear.
        overlay.versionText = text;
        return overlay;
    }
    SceneObject* Overlay() { return engine().FindObject("VersionOverlayCanvas"); }
    // Destroying an object can leave it findable for a while with the destruction pending, so such
    // an object no longer counts as visible.
    bool Visible() {
        SceneObject* o = Overlay();
        return o && !o->IsDestroyPending();
    }

    LogCapture log;
};

TEST_F(VersionOverlayTest, ShowsTheVersionInACentredBlackBoxForOneSecond) {
    Build();
    Step(kExactFrame);
    ASSERT_TRUE(Visible());
    SceneObject& canvasObj = *Overlay();
    ASSERT_NE(canvasObj.GetComponent<Canvas>(), nullptr);
    EXPECT_EQ(canvasObj.GetComponent<Canvas>()->renderMode, Canvas::RenderMode::ScreenSpaceOverlay);
    EXPECT_NE(canvasObj.GetComponent<CanvasScaler>(), nullptr);
    EXPECT_NE(canvasObj.GetComponent<GraphicRaycaster>(), nullptr);

    SceneObject* box = canvasObj.FindChild("BackgroundPanel");
    ASSERT_NE(box, nullptr);
    const RectTransform& rect = *box->GetComponent<RectTransform>();
    EXPECT_EQ(rect.sizeDelta(), (Vec2{220.0f, 40.0f}));
    EXPECT_EQ(rect.anchoredPosition(), (Vec2{0.0f, 0.0f}));
    EXPECT_EQ(rect.anchorMin, (Vec2{0.5f, 0.5f}));
    EXPECT_EQ(rect.anchorMax, (Vec2{0.5f, 0.5f}));
    EXPECT_EQ(box->GetComponent<Image>()->color, (Color{0.0f, 0.0f, 0.0f, 1.0f}));

    SceneObject* textObj = canvasObj.FindChild("BackgroundPanel/VersionText");
    ASSERT_NE(textObj, nullptr);
    const Text& text = *textObj->GetComponent<Text>();
    EXPECT_EQ(text.text, "v1.0.0");
    EXPECT_EQ(text.fontSize, 18);
    EXPECT_EQ(text.alignment, Text::TextAnchor::MiddleCenter);
    ASSERT_NE(text.font, nullptr);
    EXPECT_EQ(text.font->Name(), Font::kArial);

    // Together with the first step this makes one second in total, and the box must still be
    // there.
    RunFor(1.0 - kExactFrame, kExactFrame);
    EXPECT_TRUE(Visible());
    Step(kExactFrame);
    // The extra frame lets the pending destruction complete, so that the lookup finds nothing at
    // all.
    Step(kExactFrame);
    EXPECT_EQ(Overlay(), nullptr);
}

TEST_F(VersionOverlayTest, AnEmptyTextStillShowsTheBoxForTheDuration) {
    Build("");
    Step(kExactFrame);
    ASSERT_TRUE(Visible());
    EXPECT_NE(Overlay()->FindChild("BackgroundPanel"), nullptr);
    EXPECT_EQ(Overlay()->FindChild("BackgroundPanel/VersionText")->GetComponent<Text>()->text, "");
    RunFor(1.0 - kExactFrame, kExactFrame);
    EXPECT_TRUE(Visible());
    RunFor(2 * kExactFrame, kExactFrame);
    EXPECT_EQ(Overlay(), nullptr);
}

TEST_F(VersionOverlayTest, StaysWhileTheGameClockStands) {
    Build();
    Step(kExactFrame);
    engine().SetTimeScale(0.0f);
    // Ten times the display time passes with the clock stopped. The box outlasts it, so its second
    // is counted in scaled time.
    RunFor(10.0, kExactFrame);
    EXPECT_TRUE(Visible());
    engine().SetTimeScale(1.0f);
    RunFor(1.0, kExactFrame);
    EXPECT_EQ(Overlay(), nullptr);
}

TEST_F(VersionOverlayTest, AnOverlayDestroyedFromOutsideBeforeItsTimeIsHarmless) {
    Build();
    Step(kExactFrame);
    engine().Destroy(*Overlay());
    // Runs well past the second after which the overlay would have removed its canvas; meeting an
    // object that is already gone must not log an error.
    RunFor(2.0, kExactFrame);
    EXPECT_EQ(Overlay(), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

}  // namespace
}  // namespace obl
