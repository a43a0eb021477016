// The refresh rate asked of a runtime that lets the app choose: the one on
// the command line when listed, else the highest of 72 and 90 Hz listed.

#include <gtest/gtest.h>

#include "hosts/openxr/RefreshRate.h"

namespace obl::openxr {
namespace {

// Gives RefreshRate::Choose the rates on offer and the rate asked for, if any, and compares the
// answer. There are three kinds: a rate to set, success without a rate, which leaves the runtime's
// own, and an error text. Where a case has an error, its chosen field is not looked at.
struct RateCase {
    const char* name;
    std::vector<float> offered;
    std::optional<float> asked;
    std::optional<float> chosen;
    const char* error;  // nullptr: none
};

void PrintTo(const RateCase& c, std::ostream* os) { *os << c.name; }

class RefreshRateTest : public testing::TestWithParam<RateCase> {};

TEST_P(RefreshRateTest, ChoosesWhatTheRuntimeListsOrSaysWhyNot) {
    const RateCase& c = GetParam();
    const Result<std::optional<float>> r = RefreshRate::Choose(c.offered, c.asked);
    if (c.error) {
        // The assertions come first because the error and the value can each be read only in the
        // matching state of the result.
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), c.error);
    } else {
        ASSERT_TRUE(r) << r.error();
        // Compares exactly, so 89.99 must come back as the runtime listed it and not as 90.
        EXPECT_EQ(*r, c.chosen);
    }
}

// An empty offer is fine when nothing is asked and an error when 90 is. Asking for 120 wins over
// the 90 that would be chosen unasked.
INSTANTIATE_TEST_SUITE_P(
    Rates, RefreshRateTest,
    testing::Values(
        RateCase{"NinetyOverSeventyTwo", {60.0f, 72.0f, 90.0f, 120.0f}, std::nullopt, 90.0f, nullptr},
        RateCase{"SeventyTwoWithoutNinety", {60.0f, 72.0f}, std::nullopt, 72.0f, nullptr},
        RateCase{"ARateListedAlmostExactlyIsTakenAsListed", {59.94f, 89.99f}, std::nullopt, 89.99f, nullptr},
        RateCase{"NeitherListedLeavesTheRuntimesOwn", {60.0f, 120.0f}, std::nullopt, std::nullopt, nullptr},
        RateCase{"NoChoiceAtAll", {}, std::nullopt, std::nullopt, nullptr},
        RateCase{"AskedAndListed", {72.0f, 90.0f, 120.0f}, 120.0f, 120.0f, nullptr},
        RateCase{"AskedButNotListed",
                 {72.0f, 90.0f},
                 60.0f,
                 std::nullopt,
                 "the OpenXR runtime offers no 60 Hz refresh rate, only 72, 90 Hz"},
        RateCase{"AskedWithoutTheExtension",
                 {},
                 90.0f,
                 std::nullopt,
                 "the OpenXR runtime does not let the app choose its refresh rate (no XR_FB_display_refresh_rate): "
                 "no 90 Hz"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace obl::openxr
