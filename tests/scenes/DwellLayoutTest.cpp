// The layout of our own making, from the scenes as they are built: every
// dwell button's ring stays clear of its label, both lie within the button
// and the label's line is centred across it with room for its text; and no
// info marker stands where a visitor who only looks ahead would open it.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/MathConstants.h"
#include "content/VideoDownloader.h"
#include "engine/Engine.h"
#include "engine/LogCapture.h"
#include "engine/RectTransform.h"
#include "engine/SceneObject.h"
#include "engine/Text.h"
#include "scenes/BuildScenes.h"
#include "scenes/SchoolSceneData.h"
#include "tests/scenes/OfflineBuildScenes.h"
#include "tests/support/EngineFixture.h"
#include "view/TextRasterizer.h"

namespace obl::scenes {
namespace {

// DejaVu Sans from ascender to descender, per unit of font size.
constexpr float kLineHeightPerEm = 1.164f;

struct Box {
    float left;
    float right;
    float bottom;
    float top;
};

/// A UI element's rectangle in its parent's units, centred on the parent.
Box BoxOf(SceneObject& object) {
    const RectTransform& r = RectTransform::Of(object);
    const Vec2 c = r.anchoredPosition();
    const Vec2 s = r.sizeDelta();
    return {c.x - s.x / 2.0f, c.x + s.x / 2.0f, c.y - s.y / 2.0f, c.y + s.y / 2.0f};
}

bool Overlap(const Box& a, const Box& b) {
    return a.left < b.right && b.left < a.right && a.bottom < b.top && b.bottom < a.top;
}

/// Whether `inner` (in the button's units) lies within the button of size `size`.
bool Within(const Box& inner, Vec2 size) {
    return inner.left >= -size.x / 2.0f && inner.right <= size.x / 2.0f && inner.bottom >= -size.y / 2.0f &&
           inner.top <= size.y / 2.0f;
}

class DwellButtonLayoutTest : public test::EngineTest, public ::testing::WithParamInterface<const char*> {
protected:
    DwellButtonLayoutTest() {
        AddOfflineBuildScenes(engine());
        engine().LoadSceneImmediately(*engine().BuildIndexOf("Start"));
    }

    LogCapture log;
};

TEST_P(DwellButtonLayoutTest, KeepsTheRingClearOfTheCentredLabel) {
    SceneObject* button = engine().FindObject(GetParam());
    ASSERT_NE(button, nullptr);
    SceneObject* label = button->FindChild("Beschriftung");
    SceneObject* ring = button->FindChild("Kreis");
    ASSERT_TRUE(label && ring);
    const Vec2 size = RectTransform::Of(*button).sizeDelta();
    const Box l = BoxOf(*label);
    const Box k = BoxOf(*ring);

    EXPECT_FALSE(Overlap(l, k)) << "the ring covers the label";
    EXPECT_TRUE(Within(l, size)) << "the label leaves its button";
    EXPECT_TRUE(Within(k, size)) << "the ring leaves its button";
    EXPECT_FLOAT_EQ(l.left + l.right, 0.0f) << "the label is off centre";
    const Text& text = *label->GetComponent<Text>();
    EXPECT_EQ(text.alignment, Text::TextAnchor::MiddleCenter);
    EXPECT_GE(l.top - l.bottom, static_cast<float>(text.fontSize) * kLineHeightPerEm) << "the label's line is cut";
    EXPECT_FLOAT_EQ(l.bottom + l.top, 0.0f) << "the label is off centre";

    // Its word fits the line, on one line.
    view::TextRasterizer rasterizer;
    if (!rasterizer.available()) {
        return;
    }
    view::TextBlock block;
    RichText::Run run;
    run.text = text.text;
    block.runs = {run};
    block.fontSize = text.fontSize;
    block.alignment = text.alignment;
    block.truncate = false;
    const Vec2 line{l.right - l.left, l.top - l.bottom};
    const auto raster = rasterizer.Draw(block, line, 1.0f);
    ASSERT_TRUE(raster);
    EXPECT_LE(raster->max.x - raster->min.x, line.x) << "the label overflows its line";
    EXPECT_EQ(raster->pixels.height, static_cast<int>(std::ceil(line.y))) << "the label wraps";
}

INSTANTIATE_TEST_SUITE_P(StartScene, DwellButtonLayoutTest,
                         ::testing::Values("JaKnopf", "NeinKnopf", "ErlebnisSchule", "ErlebnisOefen"));

// Looking straight ahead is where a visitor looks first in every video.
TEST(InfoMarkerPlacesTest, EveryMarkerStandsAtLeastFifteenDegreesOffStraightAhead) {
    const SchoolSceneData& d = SchoolData();
    for (std::size_t video = 0; video < d.infoPoints.size(); ++video) {
        for (const auto& p : d.infoPoints[video]) {
            // The angle between the marker's direction and (0, 0, 1).
            const float off =
                std::acos(std::cos(p.yawDegrees * kDeg2Rad) * std::cos(p.pitchDegrees * kDeg2Rad)) * kRad2Deg;
            EXPECT_GE(off, 15.0f - 1e-3f) << p.ueberschrift << " in video " << video + 1;
        }
    }
}

}  // namespace
}  // namespace obl::scenes
