// Reading the simulated PICO input's steps: each form with its words, and
// the line and reason of what does not fit.

#include "hosts/common/ScenarioPicoSteps.h"

#include <gtest/gtest.h>

#include <string>

#include "hosts/common/Scenario.h"
#include "tests/support/ResultFailure.h"

namespace obl::app {
namespace {

using Kind = ScenarioStep::Kind;

// Feeds scenario text to Scenario::Parse and checks the PICO steps that come back, or the error
// given in their place. Two tables drive it: GoodCase lines must each parse to one step with the
// right kind, side and first number, and BadCase texts must fail with the exact message. A plain
// test between them covers what the first table has no column for, such as mode, model, button and
// joint count. No engine or headset is set up, because parsing is a pure step from text to data.
struct GoodCase {
    const char* line;
    Kind kind;
    HandSide side;
    /// STRENGTH, or X of X Y Z.
    float first;
};

class PicoStepReadTest : public ::testing::TestWithParam<GoodCase> {};

TEST_P(PicoStepReadTest, ReadsTheStepWithItsSideAndNumbers) {
    const GoodCase& c = GetParam();
    const auto p = Scenario::Parse(c.line);
    // ASSERT stops the test here, with the parser's own message, because the lines below
    // dereference p and index its first step.
    ASSERT_TRUE(p) << test::Failure(p).value_or("");
    ASSERT_EQ(p->steps.size(), 1u);
    const ScenarioStep& step = p->steps[0];
    EXPECT_EQ(step.kind, c.kind);
    EXPECT_TRUE(IsPicoStep(step.kind));
    // Lines that name no side, such as "input hands", are expected to hold Left, so the table pins
    // the default as well as the parsed value.
    EXPECT_EQ(step.pico.side, c.side);
    // Compared for each kind, so a step that keeps its data elsewhere must leave this at zero:
    // "hand-joints left 20" expects 0 here, as its count goes to pico.jointCount.
    EXPECT_FLOAT_EQ(step.values[0], c.first);
}

// A hand gesture given without a STRENGTH reads as 1, even for open, while an explicit 0 is kept
// as 0. The last row shows that a trailing # comment is dropped before the words are counted.
INSTANTIATE_TEST_SUITE_P(
    Lines, PicoStepReadTest,
    ::testing::Values(GoodCase{"input hands", Kind::Input, HandSide::Left, 0.0f},
                      GoodCase{"device neo3", Kind::Device, HandSide::Left, 0.0f},
                      GoodCase{"hand right open", Kind::HandGesture, HandSide::Right, 1.0f},
                      GoodCase{"hand left fist", Kind::HandGesture, HandSide::Left, 1.0f},
                      GoodCase{"hand right fist 0.7", Kind::HandGesture, HandSide::Right, 0.7f},
                      GoodCase{"hand left pinch 0", Kind::HandGesture, HandSide::Left, 0.0f},
                      GoodCase{"hand right at -0.2 1.1 0.4", Kind::HandAt, HandSide::Right, -0.2f},
                      GoodCase{"hand-joints left 20", Kind::HandJoints, HandSide::Left, 0.0f},
                      GoodCase{"controller left at 0.3 1 0.2", Kind::ControllerAt, HandSide::Left, 0.3f},
                      GoodCase{"controller right aim 0.1 1.5 1.3", Kind::ControllerAim, HandSide::Right, 0.1f},
                      GoodCase{"controller right trigger down # pull", Kind::ControllerButton, HandSide::Right, 0.0f}));

// Shares its suite name with the parameterized tests without a clash, since GoogleTest registers
// those under the prefix "Lines/".
TEST(PicoStepReadTest, ReadsWhatEachStepNames) {
    const auto p = Scenario::Parse(
        "input controllers\ninput hands\ndevice pico4\ndevice neo3\nhand left pinch 0.25\nhand right at 1 2 3\n"
        "hand-joints right 0\ncontroller left grip up\ncontroller right trigger down\n");
    ASSERT_TRUE(p) << test::Failure(p).value_or("");
    const auto& s = p->steps;
    // The count must hold before the fixed indexes below are used; s[8] is the last step.
    ASSERT_EQ(s.size(), 9u);
    EXPECT_EQ(s[0].pico.mode, InputMode::Controllers);
    EXPECT_EQ(s[1].pico.mode, InputMode::Hands);
    EXPECT_EQ(s[2].pico.model, HeadsetModel::Pico4);
    EXPECT_EQ(s[3].pico.model, HeadsetModel::Neo3);
    EXPECT_EQ(s[4].pico.gesture, HandGesture::Pinch);
    EXPECT_FLOAT_EQ(s[4].values[0], 0.25f);
    EXPECT_EQ(s[5].values[1], 2.0f);
    EXPECT_EQ(s[5].values[2], 3.0f);
    // Zero joints is a valid count, the lower end of the range 0 to 26.
    EXPECT_EQ(s[6].pico.jointCount, 0);
    EXPECT_EQ(s[7].pico.button, ControllerButton::Grip);
    EXPECT_FALSE(s[7].on);
    EXPECT_EQ(s[8].pico.button, ControllerButton::Trigger);
    EXPECT_TRUE(s[8].on);
}

struct BadCase {
    const char* text;
    const char* error;
};

class PicoStepErrorTest : public ::testing::TestWithParam<BadCase> {};

// The whole message is compared, so rewording an error in the parser means changing the table too.
TEST_P(PicoStepErrorTest, NamesTheLineAndWhy) {
    const auto p = Scenario::Parse(GetParam().text);
    EXPECT_FALSE(p);
    EXPECT_EQ(test::Failure(p).value_or(""), GetParam().error);
}

// The row starting with "wait 1" puts its fault in the second line and so proves the number in the
// prefix is counted. Words are case-sensitive ("LEFT" is refused). The number of words is judged
// apart from their content: "at 1 2" is told what is needed, while "at 1 up 2" has three words and
// gets the one that is not a number.
INSTANTIATE_TEST_SUITE_P(
    Lines, PicoStepErrorTest,
    ::testing::Values(
        BadCase{"input", "scenario:1: input needs hands or controllers"},
        BadCase{"input feet", "scenario:1: input needs hands or controllers"},
        BadCase{"input hands controllers", "scenario:1: input needs hands or controllers"},
        BadCase{"wait 1\ndevice quest", "scenario:2: device needs pico4 or neo3"},
        BadCase{"hand", "scenario:1: hand needs left or right"},
        BadCase{"hand LEFT fist", "scenario:1: hand needs left or right"},
        BadCase{"hand left", "scenario:1: hand needs open, fist or pinch [STRENGTH], or at X Y Z"},
        BadCase{"hand left wave", "scenario:1: hand needs open, fist or pinch [STRENGTH], or at X Y Z"},
        BadCase{"hand left open 1", "scenario:1: hand: open takes no STRENGTH"},
        BadCase{"hand right fist 1.5", "scenario:1: hand: the STRENGTH must be a number from 0 to 1, not '1.5'"},
        BadCase{"hand right pinch -0.1", "scenario:1: hand: the STRENGTH must be a number from 0 to 1, not '-0.1'"},
        BadCase{"hand right pinch hard", "scenario:1: hand: the STRENGTH must be a number from 0 to 1, not 'hard'"},
        BadCase{"hand right fist 1 2", "scenario:1: hand fist takes one STRENGTH at most"},
        BadCase{"hand left at 1 2", "scenario:1: hand at needs X Y Z in metres"},
        BadCase{"hand left at 1 up 2", "scenario:1: hand: 'up' is not a number"},
        BadCase{"controller middle at 0 0 0", "scenario:1: controller needs left or right"},
        BadCase{"controller left grip",
                "scenario:1: controller needs grip or trigger with down or up, at X Y Z or aim X Y Z"},
        BadCase{"controller left menu down",
                "scenario:1: controller needs grip or trigger with down or up, at X Y Z or aim X Y Z"},
        BadCase{"controller right at 0 0 0 0", "scenario:1: controller at needs X Y Z in metres"},
        BadCase{"controller right aim 0 1", "scenario:1: controller aim needs X Y Z in metres"},
        BadCase{"hand-joints left", "scenario:1: hand-joints needs left or right and a COUNT of joints from 0 to 26"},
        BadCase{"hand-joints left 27",
                "scenario:1: hand-joints needs left or right and a COUNT of joints from 0 to 26"},
        BadCase{"hand-joints both 5", "scenario:1: hand-joints needs left or right and a COUNT of joints from 0 to 26"},
        BadCase{"hand-joints right 2.5",
                "scenario:1: hand-joints needs left or right and a COUNT of joints from 0 to 26"}));

}  // namespace
}  // namespace obl::app
