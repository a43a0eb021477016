/*
 * Checks that a worker rendering pictures in the background ends with the newest view it was
 * given, even when views arrive faster than it draws. Views go in through Submit and finished
 * pictures are polled without blocking, so the test has to wait for the last one.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/render/LiveViewWorker.h"

namespace obl::render {
namespace {

HeadView Tinted(float grey) {
    HeadView view;
    view.tint = Color{grey, grey, grey, 1};
    return view;
}

// Takes pictures until the worker has nothing left to do; the last one taken.
std::optional<RgbaImage> LastPicture(LiveViewWorker& worker) {
    std::optional<RgbaImage> last;
    RgbaImage picture;
    // Bounds the wait to 2000 rounds of at least a millisecond each, so a worker that never
    // finishes fails the test instead of hanging it.
    for (int i = 0; i < 2000; ++i) {
        if (worker.TakeFinished(picture)) {
            last = picture;
        } else if (last && !worker.Waiting()) {
            // Whatever was being rendered has had 50 ms to finish.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (!worker.TakeFinished(picture)) {
                return last;
            }
            last = picture;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return last;
}

TEST(LiveViewWorkerTest, TheNewestViewHandedInIsTheLastPictureFinished) {
    LiveViewWorker worker({16, 8, 100.0f, 1});
    RgbaImage picture;
    EXPECT_FALSE(worker.TakeFinished(picture));
    // Neighbouring views differ, so a picture of the view before the last would show grey instead
    // of black.
    for (float grey : {0.0f, 0.5f, 0.0f, 0.5f, 0.0f}) {
        worker.Submit(Tinted(grey));
    }
    const std::optional<RgbaImage> last = LastPicture(worker);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->width, 16);
    EXPECT_EQ(last->height, 8);
    ASSERT_EQ(last->rgba.size(), 16u * 8u * 4u);
    for (std::size_t i = 0; i < last->rgba.size(); i += 4) {
        ASSERT_EQ(last->rgba[i], 0) << "pixel " << i / 4;
    }
    EXPECT_FALSE(worker.TakeFinished(picture));
}

}  // namespace
}  // namespace obl::render
