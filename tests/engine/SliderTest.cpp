// Slider value, range and the fill/handle anchors it drives.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/RectTransform.h"
#include "engine/Slider.h"
#include "tests/support/CaseName.h"
#include "tests/support/EngineFixture.h"

namespace obl::test {
namespace {

// Sets a slider's value, range and direction and checks the anchors it writes to its fill and
// handle. The fixture hangs a stretched fill under the bar and gives it to the slider; the tests
// then call setters and read the anchors straight away, as the slider writes them inside the
// setter without waiting for a frame. The value's share of the range becomes the position of the
// moving edge.
class SliderTest : public EngineTest {
protected:
    // The order of these members matters: they are initialised from top to bottom, and the slider
    // and the fill object both need the bar.
    SceneObject& bar = engine().CreateObject("ProgressBar");
    Slider& slider = bar.AddComponent<Slider>();
    SceneObject& fillObject = engine().CreateObject("Fill", &bar);
    RectTransform& fill = RectTransform::Of(fillObject);

    void SetUp() override {
        fill.Stretch();
        slider.SetFillRect(fill);
    }
};

struct ValueCase {
    const char* name;
    float input;
    float expectedValue;
};

class SliderValueTest : public SliderTest, public ::testing::WithParamInterface<ValueCase> {};

// The range is still 0 to 1 here, so the value and its share of the range are the same number and
// one expected figure serves both checks.
TEST_P(SliderValueTest, ValueIsClampedAndMovesTheFillsRightEdge) {
    slider.SetValue(GetParam().input);
    EXPECT_FLOAT_EQ(slider.value(), GetParam().expectedValue);
    EXPECT_FLOAT_EQ(fill.anchorMax.x, GetParam().expectedValue);
    EXPECT_FLOAT_EQ(fill.anchorMax.y, 1.0f);
    EXPECT_FLOAT_EQ(fill.anchorMin.x, 0.0f);
    EXPECT_FLOAT_EQ(fill.anchorMin.y, 0.0f);
}

// NotANumber needs its own row because NaN compares false with both bounds, so a plain clamp would
// let it through into the anchors.
INSTANTIATE_TEST_SUITE_P(Values, SliderValueTest,
                         ::testing::Values(ValueCase{"Empty", 0.0f, 0.0f}, ValueCase{"AQuarter", 0.25f, 0.25f},
                                           ValueCase{"Full", 1.0f, 1.0f}, ValueCase{"BelowTheRange", -0.5f, 0.0f},
                                           ValueCase{"AboveTheRange", 1.7f, 1.0f},
                                           ValueCase{"NotANumber", std::numeric_limits<float>::quiet_NaN(), 0.0f},
                                           ValueCase{"Infinite", std::numeric_limits<float>::infinity(), 1.0f}),
                         RowName{});

TEST_F(SliderTest, AssigningTheFillAppliesTheCurrentValueAtOnce) {
    // A stretched fill with value 0 must show an empty bar, not a full one.
    SceneObject& other = engine().CreateObject("OtherFill", &bar);
    RectTransform& otherFill = RectTransform::Of(other);
    otherFill.Stretch();
    slider.SetFillRect(otherFill);
    EXPECT_FLOAT_EQ(otherFill.anchorMax.x, 0.0f);
}

// On a range of 0 to 10, 7.4 puts the edge at 0.74; whole numbers round it to 7 and 0.7. A maximum
// of 5 then pulls the value down to 5, the full range.
TEST_F(SliderTest, ChangingTheRangeClampsAndRoundsTheValueAgain) {
    slider.SetMaxValue(10.0f);
    slider.SetValue(7.4f);
    EXPECT_FLOAT_EQ(fill.anchorMax.x, 0.74f);
    slider.SetWholeNumbers(true);
    EXPECT_FLOAT_EQ(slider.value(), 7.0f);
    EXPECT_FLOAT_EQ(fill.anchorMax.x, 0.7f);
    slider.SetMaxValue(5.0f);
    EXPECT_FLOAT_EQ(slider.value(), 5.0f);
    EXPECT_FLOAT_EQ(slider.normalizedValue(), 1.0f);
    // Minimum and maximum are now equal, so the share would be 0 divided by 0; it is defined as 0.
    slider.SetMinValue(5.0f);
    EXPECT_FLOAT_EQ(slider.normalizedValue(), 0.0f);
}

TEST_F(SliderTest, DirectionPicksTheAxisAndTheEdgeThatMoves) {
    struct Case {
        Slider::Direction direction;
        Vec2 anchorMin, anchorMax;
    };
    // The reversed directions move the minimum anchor to 1 - 0.25 = 0.75 and leave the maximum at
    // 1. One fill serves the four cases in turn, so each change of direction must also reset the
    // edge that the previous one moved.
    for (const Case& c : {Case{Slider::Direction::LeftToRight, {0, 0}, {0.25f, 1}},
                          Case{Slider::Direction::RightToLeft, {0.75f, 0}, {1, 1}},
                          Case{Slider::Direction::BottomToTop, {0, 0}, {1, 0.25f}},
                          Case{Slider::Direction::TopToBottom, {0, 0.75f}, {1, 1}}}) {
        slider.SetDirection(c.direction);
        slider.SetValue(0.25f);
        EXPECT_EQ(fill.anchorMin, c.anchorMin);
        EXPECT_EQ(fill.anchorMax, c.anchorMax);
    }
}

TEST_F(SliderTest, HandleSitsAtTheValue) {
    RectTransform& handle = RectTransform::Of(engine().CreateObject("Handle", &bar));
    slider.SetHandleRect(handle);
    slider.SetValue(0.6f);
    // Both anchors share the value's x, so the handle is pinned to a point instead of being
    // stretched like the fill.
    EXPECT_FLOAT_EQ(handle.anchorMin.x, 0.6f);
    EXPECT_FLOAT_EQ(handle.anchorMax.x, 0.6f);
}

TEST_F(SliderTest, DestroyedFillIsSimplyNotMoved) {
    engine().Destroy(fillObject);
    // Destruction is carried out by the frame, after which the slider's reference to the fill
    // tests as false.
    Step();
    EXPECT_FALSE(slider.fillRect());
    slider.SetValue(0.5f);
    EXPECT_FLOAT_EQ(slider.value(), 0.5f);
}

}  // namespace
}  // namespace obl::test
