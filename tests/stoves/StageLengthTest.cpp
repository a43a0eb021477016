// A stage whose video ends before the sounds its task can start is named
// with a warning when it starts, once, so an author sees the cut.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/stoves/TaskFixture.h"

namespace obl {
namespace {

struct StageLengthCase {
    std::string name;
    /// Slot → video length; the others keep the fixture's long clip.
    std::vector<std::pair<int, double>> lengths;
    std::vector<int> warned;
};

class StageLengthTest : public test::TaskTest, public ::testing::WithParamInterface<StageLengthCase> {};

TEST_P(StageLengthTest, AStageShorterThanItsTasksSoundsIsNamedOnceAtItsStart) {
    const StageLengthCase& c = GetParam();
    StoreAllVideos([&](int slot, ScriptedVideoBackend::Clip& clip) {
        for (const auto& [s, length] : c.lengths) {
            if (s == slot) {
                clip.length = length;
            }
        }
    });
    Build();
    ListenToStage(4);
    ASSERT_TRUE(RunUntilWithin([this] { return PlaysStage(4); }));
    const std::vector<std::string> warnings = log.Messages(LogLevel::Warning);
    std::vector<int> warned;
    for (const std::string& w : warnings) {
        if (w.find("would be cut off") != std::string::npos) {
            warned.push_back(w[6] - '0');
        }
    }
    EXPECT_EQ(warned, c.warned);
}

// The fixture's sounds: the basket's reminder begins 5 + 20 s into its stage
// and ends 2 s later, quiz 1's longest path (wrong: 0.25 + 1.25 + 1.75 + 4)
// ends at 12.25 s.
INSTANTIATE_TEST_SUITE_P(Cases, StageLengthTest,
                         ::testing::Values(StageLengthCase{"EveryStageLongEnough", {}, {}},
                                           StageLengthCase{"BasketCutsItsReminder", {{1, 26.0}}, {0}},
                                           StageLengthCase{"BasketJustLongEnough", {{1, 27.5}}, {}},
                                           StageLengthCase{"BasketEndsBeforeItsReminderIsDue", {{1, 20.0}}, {}},
                                           StageLengthCase{"QuizOneCutsItsExplanation", {{3, 12.0}}, {2}},
                                           StageLengthCase{"TwoShortStages", {{1, 26.0}, {3, 10.0}}, {0, 2}}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace obl
