// Layout rectangles: anchors, offsets, size and pivot relations, and the
// rectangle that UI components find or add on their object.

#include <gtest/gtest.h>

#include "engine/Canvas.h"
#include "engine/Image.h"
#include "engine/RectTransform.h"
#include "engine/Text.h"
#include "tests/support/EngineFixture.h"

namespace obl::test {
namespace {

// EXPECT_FLOAT_EQ allows four units in the last place, which absorbs the rounding of anchors such
// as 0.55f. An expected 0 leaves almost no slack.
void ExpectVec(Vec2 actual, Vec2 expected) {
    EXPECT_FLOAT_EQ(actual.x, expected.x);
    EXPECT_FLOAT_EQ(actual.y, expected.y);
}

// The expected size is the parent's size times the anchor span, plus offsetMax - offsetMin. The
// anonymous namespace keeps this type apart from the LayoutCase of PlanePictureTest.cpp.
struct LayoutCase {
    const char* name;
    Vec2 anchorMin, anchorMax, offsetMin, offsetMax;
    Vec2 expectedSize;
};

// EngineTest already brings the GoogleTest base class, so the parameter comes from
// WithParamInterface; TestWithParam would add that base a second time.
class RectLayoutTest : public EngineTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(RectLayoutTest, SizeFollowsParentAnchorsAndOffsets) {
    const LayoutCase& c = GetParam();
    SceneObject& root = engine().CreateObject("Canvas");
    RectTransform::Of(root).SetSizeDelta({800, 200});
    SceneObject& child = engine().CreateObject("Child", &root);
    RectTransform& rt = RectTransform::Of(child);
    rt.anchorMin = c.anchorMin;
    rt.anchorMax = c.anchorMax;
    rt.offsetMin = c.offsetMin;
    rt.offsetMax = c.offsetMax;
    ExpectVec(rt.RectSize(), c.expectedSize);
    // The size delta is the offsets' difference, not the size: Inset has -60, -40 while its
    // rectangle measures 740 by 160.
    ExpectVec(rt.sizeDelta(), c.offsetMax - c.offsetMin);
}

// TextBand against the 800 by 200 parent: 800 * 1 - 40 = 760 wide and 200 * (0.95 - 0.55) = 80
// high. PointBox has no anchor span, so its offsets alone give 220 by 40.
INSTANTIATE_TEST_SUITE_P(
    Cases, RectLayoutTest,
    ::testing::Values(LayoutCase{"Fill", {0, 0}, {1, 1}, {0, 0}, {0, 0}, {800, 200}},
                      LayoutCase{"TextBand", {0, 0.55f}, {1, 0.95f}, {20, 0}, {-20, 0}, {760, 80}},
                      LayoutCase{"Inset", {0, 0}, {1, 1}, {30, 20}, {-30, -20}, {740, 160}},
                      LayoutCase{"PointBox", {0.5f, 0.5f}, {0.5f, 0.5f}, {-110, -20}, {110, 20}, {220, 40}}),
    [](const auto& info) { return std::string(info.param.name); });

class RectTransformTest : public EngineTest {};

TEST_F(RectTransformTest, RootIsItsSizeDeltaWhateverItsAnchors) {
    RectTransform& rt = RectTransform::Of(engine().CreateObject("Canvas"));
    rt.Stretch();
    // Set after Stretch, which brings the size delta of a root to zero.
    rt.SetSizeDelta({900, 280});
    ExpectVec(rt.RectSize(), {900, 280});
    EXPECT_EQ(rt.ParentRect(), nullptr);
}

TEST_F(RectTransformTest, NestedRectanglesResolveUpTheChain) {
    SceneObject& canvas = engine().CreateObject("Canvas");
    RectTransform::Of(canvas).SetSizeDelta({800, 200});
    SceneObject& bar = engine().CreateObject("ProgressBar", &canvas);
    RectTransform::Of(bar).Stretch({0.05f, 0.35f}, {0.95f, 0.55f});
    SceneObject& area = engine().CreateObject("Fill Area", &bar);
    RectTransform::Of(area).Stretch();
    SceneObject& fill = engine().CreateObject("Fill", &area);
    RectTransform& fillRect = RectTransform::Of(fill);
    // The bar is 800 * 0.9 = 720 by 200 * 0.2 = 40, the area fills it, and half the area's width
    // is 360.
    fillRect.Stretch({0, 0}, {0.5f, 1});
    ExpectVec(fillRect.RectSize(), {360, 40});
}

TEST_F(RectTransformTest, ParentWithoutRectangleMakesARoot) {
    SceneObject& plain = engine().CreateObject("Plain");
    RectTransform& rt = RectTransform::Of(engine().CreateObject("Child", &plain));
    rt.Stretch();
    ExpectVec(rt.RectSize(), {0, 0});
}

TEST_F(RectTransformTest, SetSizeDeltaKeepsThePivotInPlace) {
    struct Case {
        Vec2 pivot;
        Vec2 expectedOffsetMin;
    };
    // A new rectangle runs from -50,-50 to 50,50. With pivot 1,1 the corner 50,50 stays put, so
    // offsetMin becomes 50 - 220 = -170 and 50 - 40 = 10.
    for (const Case& c : {Case{{0.5f, 0.5f}, {-110, -20}}, Case{{0, 0}, {-50, -50}}, Case{{1, 1}, {-170, 10}}}) {
        RectTransform& rt = RectTransform::Of(engine().CreateObject("Box"));
        rt.pivot = c.pivot;
        // Read after the pivot is set, because the position is that of the pivot and changes with
        // it.
        const Vec2 before = rt.anchoredPosition();
        rt.SetSizeDelta({220, 40});
        ExpectVec(rt.sizeDelta(), {220, 40});
        ExpectVec(rt.anchoredPosition(), before);
        ExpectVec(rt.offsetMin, c.expectedOffsetMin);
    }
}

TEST_F(RectTransformTest, SetAnchoredPositionMovesWithoutResizing) {
    RectTransform& rt = RectTransform::Of(engine().CreateObject("Box"));
    rt.SetSizeDelta({220, 40});
    rt.SetAnchoredPosition({10, -5});
    ExpectVec(rt.anchoredPosition(), {10, -5});
    ExpectVec(rt.sizeDelta(), {220, 40});
    // Both offsets shift by the move: -110 + 10 and -20 - 5.
    ExpectVec(rt.offsetMin, {-100, -25});
}

TEST_F(RectTransformTest, UiComponentsShareTheObjectsOneRectangle) {
    SceneObject& obj = engine().CreateObject("Element");
    Image& image = obj.AddComponent<Image>();
    Text& text = obj.AddComponent<Text>();
    EXPECT_EQ(&image.rectTransform(), &text.rectTransform());
    EXPECT_EQ(obj.GetComponent<RectTransform>(), &image.rectTransform());
    int count = 0;
    // GetComponent returns a single match and would hide a duplicate, so the whole component list
    // is searched.
    for (const auto& c : obj.Components()) {
        count += dynamic_cast<RectTransform*>(c.get()) != nullptr;
    }
    EXPECT_EQ(count, 1);
}

TEST_F(RectTransformTest, AwakeAddsTheRectangleForReadersThatOnlyLookItUp) {
    SceneObject& obj = engine().CreateObject("Canvas");
    {
        Engine::AwakeBatch batch(engine());
        obj.AddComponent<Canvas>();
        // Looked up with GetComponent, since RectTransform::Of would add the rectangle and defeat
        // the test. The open batch holds back the Awake that adds it.
        EXPECT_EQ(obj.GetComponent<RectTransform>(), nullptr);
    }
    EXPECT_NE(obj.GetComponent<RectTransform>(), nullptr);
}

}  // namespace
}  // namespace obl::test
