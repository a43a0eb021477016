#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <ostream>
#include <string>
#include <thread>

#include "media/video/VideoDecoder.h"
#include "tests/support/CaseName.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace obl::media {
namespace {

using namespace std::chrono_literals;

// 640 × 320 pictures: 307 200 bytes in 8-bit planes, 614 400 in 10-bit
// planes, 819 200 in RGBA.
constexpr std::size_t kBudget = 2u << 20;

struct Form {
    std::string pixelFormat;
    bool inPlanes;
    // Pictures the budget holds as they are kept.
    std::size_t ahead;
};

std::ostream& operator<<(std::ostream& out, const Form& f) { return out << f.pixelFormat; }

class VideoDecoderBudgetTest : public ::testing::TestWithParam<Form> {};

// A budget counted as though every picture were RGBA keeps two pictures of
// each form here; a decoder that holds its pictures in planes can afford
// more of them, and one that converts must stop at what RGBA costs.
TEST_P(VideoDecoderBudgetTest, KeepsAsManyPicturesAheadAsTheBudgetHoldsInTheFormTheyAreKept) {
    const Form& form = GetParam();
    const test::TempDir dir;
    const std::string clip = (dir / "clip.mkv").string();
    ASSERT_EQ(
        test::RunProgram({"ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i", "testsrc2=s=640x320:r=25:d=1",
                          "-pix_fmt", form.pixelFormat, "-c:v", "libx264", "-preset", "ultrafast", clip}),
        0)
        << "the ffmpeg program could not make the clip";

    // The clock stands at the start, so the decoder fills its queue and waits.
    VideoDecoder decoder(clip, {.decoderThreads = 1, .pictureBudget = kBudget});
    for (int i = 0; i < 10000 && decoder.picturesReady() < form.ahead && !decoder.status().error; ++i) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_FALSE(decoder.status().error) << *decoder.status().error;
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(decoder.picturesReady(), form.ahead);

    const auto first = decoder.TakePictureDueAt(0.0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->planes != nullptr, form.inPlanes);
}

INSTANTIATE_TEST_SUITE_P(Forms, VideoDecoderBudgetTest,
                         ::testing::Values(Form{"yuv420p", true, 6}, Form{"yuv420p10le", true, 3},
                                           Form{"yuv444p", false, 2}),
                         [](const auto& info) { return test::CaseName(info.param.pixelFormat); });

}  // namespace
}  // namespace obl::media
