#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/Material.h"
#include "engine/RenderTexture.h"
#include "engine/Shader.h"
#include "media/video/VideoDecoder.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"
#include "tests/view/VulkanFixture.h"
#include "view/EyeView.h"
#include "view/HeadViewCapture.h"
#include "view/HeadViewRenderer.h"
#include "view/vulkan/VulkanHeadViewRenderer.h"

namespace obl::view {
namespace {

using namespace std::chrono_literals;

// Two to one, as an equirectangular picture needs, and even both ways, because 4:2:0 halves the
// chroma planes in width and height.
constexpr int kWidth = 256;
constexpr int kHeight = 128;
// The mark: 32 × 32 pixels around yaw 90° on the horizon (column 192 of 256).
constexpr int kMarkX = 176;
// Rows 48 to 79 of 128 are their own mirror image about the horizon, so the mark sits in the same
// place whether rows count from the top or the bottom. Its even corners fall on the 2 by 2 chroma
// blocks, so no block holds both colours.
constexpr int kMarkY = 48;
constexpr int kMarkSize = 32;
constexpr std::array<int, 3> kMark = {230, 50, 70};
constexpr std::array<int, 3> kBackground = {40, 90, 160};

struct Encoding {
    std::string name;
    std::string pixelFormat;  // as the decoder gets it
    std::string matrix;       // the scaler's name of it
    std::string colorspace;   // as the file is marked
    // In 8 bits, full range uses 0 to 255 for luma and limited range 16 to 235.
    bool fullRange;
    int bitDepth;
    PlanePicture::Matrix expectedMatrix;
};

// Lets GoogleTest print a failing case by its name.
std::ostream& operator<<(std::ostream& out, const Encoding& e) { return out << e.name; }

// A few pictures of the mark on a plain ground, made lossless by ffmpeg in
// `encoding`; empty when ffmpeg could not.
std::string MakeClip(const obl::test::TempDir& dir, const Encoding& encoding) {
    // Three bytes per pixel without a header, 256 * 128 * 3 = 98304 for a picture. ffmpeg learns
    // size and format from its arguments alone, so those have to match this loop.
    std::string rgb;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const bool mark = x >= kMarkX && x < kMarkX + kMarkSize && y >= kMarkY && y < kMarkY + kMarkSize;
            for (const int c : mark ? kMark : kBackground) {
                rgb.push_back(static_cast<char>(c));
            }
        }
    }
    const std::string raw = (dir / "mark.rgb").string();
    obl::test::TempDir::Write(raw, rgb + rgb + rgb);
    const std::string clip = (dir / (encoding.name + ".mkv")).string();
    const std::string range = encoding.fullRange ? "pc" : "tv";
    // The scale filter does the conversion with the given matrix and range, while -colorspace and
    // -color_range only mark the stream. The two have to say the same, or the decoder would be
    // told of another matrix than the one used. -nostdin keeps ffmpeg off the test's input.
    const int rc = obl::test::RunProgram(
        {"ffmpeg",
         "-v",
         "error",
         "-nostdin",
         "-y",
         "-f",
         "rawvideo",
         "-pix_fmt",
         "rgb24",
         "-s",
         std::to_string(kWidth) + "x" + std::to_string(kHeight),
         "-r",
         "25",
         "-i",
         raw,
         "-vf",
         "scale=out_color_matrix=" + encoding.matrix + ":out_range=" + range + ",format=" + encoding.pixelFormat,
         "-colorspace",
         encoding.colorspace,
         "-color_range",
         range,
         "-c:v",
         "libx264",
         "-preset",
         "ultrafast",
         "-qp",
         "0",
         clip});
    return rc == 0 ? clip : std::string();
}

// The clip's first picture as the decoder hands it on.
std::optional<media::DecodedPicture> FirstPicture(const std::string& clip) {
    media::VideoDecoder decoder(clip, {.decoderThreads = 1});
    // The picture arrives some time after the decoder is made, so it is polled for: 20000 tries
    // with a pause of 1 ms, at least 20 seconds, before giving up.
    for (int i = 0; i < 20000; ++i) {
        if (auto picture = decoder.TakePictureDueAt(0.0)) {
            return picture;
        }
        // Asked after the picture, so one that is already there still counts when an error follows
        // it.
        if (decoder.status().error) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(1ms);
    }
    return std::nullopt;
}

// A tolerance of 3 leaves room for the rounding on the way to YUV and back. The ASSERT ends just
// this helper, and the caller goes on with its next check.
void ExpectColourAtCentre(const RgbaImage& image, std::array<int, 3> rgb, const std::string& what) {
    ASSERT_FALSE(image.rgba.empty()) << what;
    const std::size_t at = (static_cast<std::size_t>(image.height / 2) * image.width + image.width / 2) * 4;
    for (std::size_t c = 0; c < 3; ++c) {
        EXPECT_NEAR(image.rgba[at + c], rgb[c], 3) << what << ", channel " << c;
    }
}

class VideoPlanesTest : public test::VulkanTest, public ::testing::WithParamInterface<Encoding> {};

TEST_P(VideoPlanesTest, TheMarkShowsInItsColourAtItsYawInBothRenderers) {
    const Encoding& encoding = GetParam();
    const obl::test::TempDir dir;
    const std::string clip = MakeClip(dir, encoding);
    ASSERT_FALSE(clip.empty()) << "the ffmpeg program could not make the clip";
    const auto picture = FirstPicture(clip);
    ASSERT_TRUE(picture);
    // The picture comes in its planes, described as the file has it.
    ASSERT_TRUE(picture->planes);
    // No RGBA beside the planes: the conversion is left to whoever draws.
    EXPECT_TRUE(picture->rgba.empty());
    EXPECT_EQ(picture->planes->width, kWidth);
    EXPECT_EQ(picture->planes->height, kHeight);
    EXPECT_EQ(picture->planes->bitDepth, encoding.bitDepth);
    EXPECT_EQ(picture->planes->matrix, encoding.expectedMatrix);
    EXPECT_EQ(picture->planes->fullRange, encoding.fullRange);

    HeadView view;
    view.eye = Vec3::Zero();
    // The rgba of this surface stays empty, so a right colour can come from nowhere but the
    // planes.
    auto surface = std::make_shared<Pixels>();
    surface->width = kWidth;
    surface->height = kHeight;
    surface->planes = picture->planes;
    view.surface = surface;
    VulkanHeadViewRenderer gpu(ctx());
    ASSERT_TRUE(gpu.ready()) << gpu.error();
    HeadViewRenderer software({32, 32, 40.0f, 1});
    // Ahead of the mark, and the other way, where the ground is.
    const struct {
        // The mark is 32 of 256 columns wide, 45 degrees, and so wider than the view of 40
        // degrees: the centre pixel is well away from its edges.
        float yaw;
        std::array<int, 3> rgb;
    } looks[] = {{90.0f, kMark}, {-90.0f, kBackground}};
    for (const auto& look : looks) {
        view.rotation = Quat::Euler(0, look.yaw, 0);
        // The software renderer takes the direction from the view and Vulkan from the eye, so both
        // get the same rotation.
        const EyeView eye{Vec3::Zero(), view.rotation, Fov::Symmetric(32, 32, 40.0f)};
        const std::string at = "at yaw " + std::to_string(look.yaw);
        ExpectColourAtCentre(gpu.ReadBack(view, eye, 32, 32), look.rgb, "Vulkan " + at);
        ExpectColourAtCentre(software.Render(view), look.rgb, "software " + at);
    }
}

using VideoPlanesUploadTest = test::VulkanTest;

// A picture shown again costs nothing; the next one its planes' bytes once.
TEST_F(VideoPlanesUploadTest, ThePlanesAreUploadedOncePerNewPictureThroughTheCapture) {
    const obl::test::TempDir dir;
    const Encoding tenBit{"ten-bit", "yuv420p10le", "bt709", "bt709", false, 10, PlanePicture::Matrix::Bt709};
    const auto picture = FirstPicture(MakeClip(dir, tenBit));
    ASSERT_TRUE(picture && picture->planes);
    obl::test::EngineHarness h;
    auto material = std::make_shared<Material>(Shader::Find("Skybox/Panoramic"));
    // The scene's texture is smaller than the video: the picture keeps its own size.
    auto texture = std::make_shared<RenderTexture>(64, 32);
    material->mainTexture = texture;
    HeadViewCapture capture;
    // Held by reference: material is declared before the capture and so outlives it.
    capture.surfaceMaterial = [&](Engine&) { return material; };
    texture->SetPlanes(picture->planes);

    VulkanHeadViewRenderer gpu(ctx());
    ASSERT_TRUE(gpu.ready()) << gpu.error();
    const Quat ahead = Quat::Euler(0, 90.0f, 0);
    const EyeView eye{Vec3::Zero(), ahead, Fov::Symmetric(32, 32, 40.0f)};
    // Luma and two quarter-size chroma planes at two bytes a sample, as 10 bits need: (32768 + 2 *
    // 8192) * 2 = 98304.
    const std::uint64_t planes = (kWidth * kHeight + 2 * (kWidth / 2) * (kHeight / 2)) * 2;
    // Captures anew for each frame, as a running program would, and returns what that frame
    // uploaded. The surface has the video's width of 256, not the texture's 64.
    const auto frame = [&] {
        const HeadView view = capture.Capture(h.engine(), Vec3::Zero(), ahead);
        EXPECT_TRUE(view.surface && view.surface->planes);
        EXPECT_EQ(view.surface->width, kWidth);
        const RgbaImage image = gpu.ReadBack(view, eye, 32, 32);
        ExpectColourAtCentre(image, kMark, "Vulkan");
        return gpu.counters().bytesUploaded;
    };
    EXPECT_EQ(frame(), planes + 4);  // and the white pixel of plain quads
    EXPECT_EQ(frame(), 0u);
    // The next picture (the same planes, as a decoder would hand on a new one).
    texture->SetPlanes(std::make_shared<const PlanePicture>(*picture->planes));
    EXPECT_EQ(frame(), planes);
    EXPECT_EQ(frame(), 0u);
    // Pixels on the CPU follow from the planes when asked for, at the texture's size.
    const auto pixels = std::as_const(*texture).Pixels();
    ASSERT_EQ(pixels.size(), 64u * 32u * 4u);
    // 48 / 64 is 0.75, the same yaw of 90 as column 192 of 256. Scaled down by four the mark
    // covers columns 44 to 51 and rows 12 to 19, so this texel lies inside it.
    const std::size_t mark = (16u * 64u + 48u) * 4u;  // row 16 from the bottom, column 48 of 64
    for (std::size_t c = 0; c < 3; ++c) {
        EXPECT_NEAR(pixels[mark + c], kMark[c], 3) << "channel " << c;
    }
}

// Where the device can read host memory (lavapipe can), the decoder's
// planes are copied by the device where they lie, rows padded as the decoder
// left them, and the drawing thread copies nothing.
TEST_F(VideoPlanesUploadTest, ADeviceThatImportsHostMemoryCopiesThePlanesWhereTheDecoderLeftThem) {
    if (!ctx().hostImport()) {
        GTEST_SKIP() << "this device imports no host memory";
    }
    const obl::test::TempDir dir;
    const Encoding eightBit{"yuv420p", "yuv420p", "bt601", "smpte170m", false, 8, PlanePicture::Matrix::Bt601};
    const auto picture = FirstPicture(MakeClip(dir, eightBit));
    ASSERT_TRUE(picture && picture->planes);
    VulkanHeadViewRenderer gpu(ctx());
    ASSERT_TRUE(gpu.ready()) << gpu.error();
    auto surface = std::make_shared<Pixels>();
    surface->width = picture->planes->width;
    surface->height = picture->planes->height;
    surface->planes = picture->planes;
    HeadView view;
    view.surface = surface;
    const Quat ahead = Quat::Euler(0, 90.0f, 0);
    ExpectColourAtCentre(gpu.ReadBack(view, {Vec3::Zero(), ahead, Fov::Symmetric(32, 32, 40.0f)}, 32, 32), kMark,
                         "Vulkan");
    EXPECT_EQ(gpu.counters().bytesLent, picture->planes->sampleBytes());
    EXPECT_EQ(gpu.counters().bytesUploaded, picture->planes->sampleBytes() + 4);  // and the white pixel
}

// Both matrices in both ranges at 8 bits, and three of these again at 10. yuvj420p is ffmpeg's own
// name for full-range yuv420p and has to come out the same as that.
INSTANTIATE_TEST_SUITE_P(
    Encodings, VideoPlanesTest,
    ::testing::Values(
        Encoding{"yuv420p-601-limited", "yuv420p", "bt601", "smpte170m", false, 8, PlanePicture::Matrix::Bt601},
        Encoding{"yuv420p-601-full", "yuv420p", "bt601", "smpte170m", true, 8, PlanePicture::Matrix::Bt601},
        Encoding{"yuv420p-709-limited", "yuv420p", "bt709", "bt709", false, 8, PlanePicture::Matrix::Bt709},
        Encoding{"yuv420p-709-full", "yuv420p", "bt709", "bt709", true, 8, PlanePicture::Matrix::Bt709},
        Encoding{"yuvj420p-601-full", "yuvj420p", "bt601", "smpte170m", true, 8, PlanePicture::Matrix::Bt601},
        Encoding{"yuv420p10-601-limited", "yuv420p10le", "bt601", "smpte170m", false, 10, PlanePicture::Matrix::Bt601},
        Encoding{"yuv420p10-709-limited", "yuv420p10le", "bt709", "bt709", false, 10, PlanePicture::Matrix::Bt709},
        Encoding{"yuv420p10-709-full", "yuv420p10le", "bt709", "bt709", true, 10, PlanePicture::Matrix::Bt709}),
    [](const ::testing::TestParamInfo<Encoding>& info) {
        std::string name = info.param.name;
        // GoogleTest allows no hyphen in a test name: yuv420p-601-full becomes yuv420p601full.
        std::erase(name, '-');
        return name;
    });

}  // namespace
}  // namespace obl::view
