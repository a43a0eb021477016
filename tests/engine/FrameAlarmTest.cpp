// The frame alarm: a host that draws nothing at a fixed rate runs its next
// frame as soon as a background operation rings, not at the frame's due time.

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "engine/Engine.h"
#include "engine/FrameAlarm.h"
#include "engine/ManualClock.h"

namespace obl {
namespace {

// A frame is due every ten minutes: without the rings this test would sit
// in its first pause until ctest's limit ends it.
constexpr double kOneFrameInTenMinutes = 1.0 / 600.0;

TEST(FrameAlarmTest, RingsFromAnotherThreadLetTheFramesFollowWithoutTheirPause) {
    Engine engine(std::make_unique<ManualClock>());
    engine.frameOnAlarm = true;
    int frames = 0;
    engine.Run(
        [&] {
            // What a transfer's thread does when it is done.
            std::thread([] { FrameAlarm::Ring(); }).join();
            return ++frames <= 3;
        },
        kOneFrameInTenMinutes);
    EXPECT_EQ(frames, 4);
}

}  // namespace
}  // namespace obl
