/*
 * Checks the worker that renders submitted views in the background while the test goes on. Views
 * go in through Submit and pictures come out through TakeFinished, which reports false when there
 * is none; LastPicture polls until the worker falls idle. The tests require that the newest view
 * wins and that a captured video picture stays as it was.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/Material.h"
#include "engine/RenderTexture.h"
#include "engine/Shader.h"
#include "tests/support/EngineFixture.h"
#include "view/HeadViewCapture.h"
#include "view/LiveViewWorker.h"

namespace obl::view {
namespace {

// A view without any scene; its tint tells one submission from another.
HeadView Tinted(float grey) {
    HeadView view;
    view.tint = Color{grey, grey, grey, 1};
    return view;
}

// Takes pictures until the worker has nothing left to do; the last one taken.
std::optional<RgbaImage> LastPicture(LiveViewWorker& worker) {
    std::optional<RgbaImage> last;
    RgbaImage picture;
    // At 1 ms a round this gives up after roughly two seconds, so a stuck worker fails the test
    // instead of hanging it.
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
    // Ends on 0, so the last picture must be black whichever earlier views were rendered or
    // skipped.
    for (float grey : {0.0f, 0.5f, 0.0f, 0.5f, 0.0f}) {
        worker.Submit(Tinted(grey));
    }
    const std::optional<RgbaImage> last = LastPicture(worker);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->width, 16);
    EXPECT_EQ(last->height, 8);
    ASSERT_EQ(last->rgba.size(), 16u * 8u * 4u);
    for (std::size_t i = 0; i < last->rgba.size(); i += 4) {
        // Stops at the first wrong pixel instead of reporting all 128.
        ASSERT_EQ(last->rgba[i], 0) << "pixel " << i / 4;
    }
    // A picture can be taken once; nothing may be left now.
    EXPECT_FALSE(worker.TakeFinished(picture));
}

// A video's pictures arrive in its render texture while the renderer draws
// an earlier one from the lent store: the picture drawn is the one captured,
// however many arrive meanwhile.
TEST(LiveViewWorkerTest, AVideoPictureIsDrawnAsItWasWhenCaptured) {
    test::EngineHarness h;
    auto video = std::make_shared<RenderTexture>(64, 32);
    auto material = std::make_shared<Material>(Shader::Find("Skybox/Panoramic"));
    material->mainTexture = video;
    HeadViewCapture capture;
    capture.surfaceMaterial = [&](Engine&) { return material; };
    auto picture = [](std::uint8_t red) {
        std::vector<std::uint8_t> rgba(64 * 32 * 4, 255);
        for (std::size_t i = 0; i < rgba.size(); i += 4) {
            rgba[i] = red;
            rgba[i + 1] = 0;
        }
        return rgba;
    };
    std::vector<std::uint8_t> next = picture(200);
    ASSERT_TRUE(video->SwapPixels(next));

    LiveViewWorker worker({32, 16, 100.0f, 2});
    // Captured while the texture holds red 200, before the swaps below.
    worker.Submit(capture.Capture(h.engine(), Vec3::Zero(), Quat::Identity()));
    for (int i = 0; i < 20; ++i) {
        // Reds 0 to 19 are far from 200, so even one pixel from a later picture shows.
        next = picture(static_cast<std::uint8_t>(i));
        ASSERT_TRUE(video->SwapPixels(next));
    }
    const std::optional<RgbaImage> last = LastPicture(worker);
    ASSERT_TRUE(last);
    for (std::size_t i = 0; i < last->rgba.size(); i += 4) {
        ASSERT_EQ(last->rgba[i], 200) << "pixel " << i / 4;
    }
}

}  // namespace
}  // namespace obl::view
