// The floor the app stands on: LOCAL_FLOOR where the extension is enabled
// and the space offered, else STAGE, else LOCAL raised by standing height.

#include <gtest/gtest.h>

#include "hosts/openxr/FloorSpace.h"

namespace obl::openxr {
namespace {

// Gives FloorSpace::Choose the extension flag, the spaces on offer and a standing height, and
// checks the space chosen, how far it is lifted and the text that describes it. The rows take away
// in turn what the better choices need, so together they walk down the order of preference.
struct FloorCase {
    const char* name;
    bool localFloorEnabled;
    std::vector<XrReferenceSpaceType> offered;
    XrReferenceSpaceType type;
    float lift;
    const char* described;
};

void PrintTo(const FloorCase& c, std::ostream* os) { *os << c.name; }

class FloorSpaceTest : public testing::TestWithParam<FloorCase> {};

TEST_P(FloorSpaceTest, ChoosesTheBestFloorOnOffer) {
    const FloorCase& c = GetParam();
    // The height is 1.6 m in each case, so a lift of 0 for LOCAL_FLOOR and STAGE shows that it is
    // used for LOCAL alone.
    const FloorSpace floor = FloorSpace::Choose(c.localFloorEnabled, c.offered, 1.6f);
    EXPECT_EQ(floor.type, c.type);
    EXPECT_FLOAT_EQ(floor.lift, c.lift);
    EXPECT_EQ(floor.Describe(), c.described);
}

constexpr XrReferenceSpaceType kView = XR_REFERENCE_SPACE_TYPE_VIEW;
constexpr XrReferenceSpaceType kLocal = XR_REFERENCE_SPACE_TYPE_LOCAL;
constexpr XrReferenceSpaceType kStage = XR_REFERENCE_SPACE_TYPE_STAGE;

// LOCAL_FLOOR needs both the flag and the offer: the second and third rows each lack one and fall
// to STAGE. In the first row the best space is listed last, so the order of the offer does not
// decide.
INSTANTIATE_TEST_SUITE_P(
    Offers, FloorSpaceTest,
    testing::Values(
        FloorCase{
            "LocalFloorFirst", true, {kView, kLocal, kStage, kLocalFloorSpace}, kLocalFloorSpace, 0.0f, "LOCAL_FLOOR"},
        FloorCase{"LocalFloorOfferedButNotEnabledGivesStage",
                  false,
                  {kLocal, kStage, kLocalFloorSpace},
                  kStage,
                  0.0f,
                  "STAGE"},
        FloorCase{"EnabledButNotOfferedGivesStage", true, {kView, kLocal, kStage}, kStage, 0.0f, "STAGE"},
        FloorCase{"OnlyLocalIsRaisedToStandingHeight", true, {kView, kLocal}, kLocal, 1.6f, "LOCAL raised by 1.6 m"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace obl::openxr
