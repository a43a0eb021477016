// The engine's time in an OpenXR run follows the predicted display times,
// starts at zero and never goes back, also when frames stop and resume.

#include <gtest/gtest.h>

#include "hosts/openxr/XrFrameClock.h"

namespace obl::openxr {
namespace {

TEST(XrFrameClockTest, FollowsTheDisplayTimesFromZero) {
    XrFrameClock clock;
    clock.Tick(1000.0);
    EXPECT_DOUBLE_EQ(clock.Now(), 0.0);
    clock.Tick(1000.05);
    EXPECT_NEAR(clock.Now(), 0.05, 1e-9);
    clock.Tick(1000.10);
    EXPECT_NEAR(clock.Now(), 0.10, 1e-9);
}

TEST(XrFrameClockTest, NeverGoesBackWhenFramesResumeOrADisplayTimeRepeats) {
    XrFrameClock clock;
    clock.Tick(50.0);
    clock.Tick(50.5);
    clock.Tick(std::nullopt);  // the session stopped: real time goes on
    const double idle = clock.Now();
    EXPECT_GE(idle, 0.5);
    clock.Tick(10.0);  // a runtime whose clock restarted
    EXPECT_GE(clock.Now(), idle);
    clock.Tick(10.0);
    const double same = clock.Now();
    clock.Tick(9.0);
    EXPECT_GE(clock.Now(), same);
    clock.Tick(10.2);
    EXPECT_NEAR(clock.Now(), same + 1.2, 1e-9) << "the steps of the display times, from where it stood";
}

}  // namespace
}  // namespace obl::openxr
