// A snapshot of a frame whose video went to its own layer shows what the
// compositor shows: the projection image, premultiplied, over the video
// picture seen along each pixel's ray, mixed in linear light; both eyes side
// by side.

#include <gtest/gtest.h>

#include "hosts/openxr/XrSnapshot.h"

namespace obl::openxr {
namespace {

view::RgbaImage Filled(int width, int height, std::array<std::uint8_t, 4> rgba) {
    view::RgbaImage image{width, height, {}};
    for (int i = 0; i < width * height; ++i) {
        image.rgba.insert(image.rgba.end(), rgba.begin(), rgba.end());
    }
    return image;
}

// An equirect picture whose four quarters of columns are red, green, blue and
// white, the centre of the picture (straight ahead unturned) between green and blue.
view::RgbaImage Quarters() {
    view::RgbaImage p{64, 32, {}};
    const std::array<std::array<std::uint8_t, 4>, 4> colours{
        {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}}};
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const auto& c = colours[static_cast<std::size_t>(x / 16)];
            p.rgba.insert(p.rgba.end(), c.begin(), c.end());
        }
    }
    return p;
}

std::array<int, 4> At(const view::RgbaImage& image, int x, int y) {
    const std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

XrSnapshot::Video VideoTurned(float yaw) { return {Quarters(), Quat::Euler(0, yaw, 0), {}}; }

// A narrow view straight ahead, 8 pixels across.
const view::EyeView kAhead{Vec3::Zero(), Quat::Identity(), view::Fov{-0.1f, 0.1f, 0.1f, -0.1f}};

TEST(XrSnapshotTest, WhereNothingCoversTheVideoShowsAsTheSurfaceIsTurned) {
    const view::RgbaImage transparent = Filled(8, 8, {0, 0, 0, 0});
    struct Case {
        float yaw;
        // Left and right of the view's centre.
        std::array<int, 4> left, right;
    };
    for (const Case& c :
         {Case{0, {0, 255, 0, 255}, {0, 0, 255, 255}},
          // Turned right by a quarter: what lay a quarter to the left is ahead.
          Case{90, {255, 0, 0, 255}, {0, 255, 0, 255}}, Case{180, {255, 255, 255, 255}, {255, 0, 0, 255}}}) {
        SCOPED_TRACE(c.yaw);
        const view::RgbaImage shown = XrSnapshot::Over(transparent, VideoTurned(c.yaw), kAhead);
        EXPECT_EQ(At(shown, 1, 4), c.left);
        EXPECT_EQ(At(shown, 6, 4), c.right);
    }
}

TEST(XrSnapshotTest, TheProjectionCoversWithItsAlphaInLinearLight) {
    struct Case {
        std::array<std::uint8_t, 4> above;
        std::array<int, 4> shown;
    };
    // Below, straight ahead and a little to the left: green.
    for (const Case& c : {Case{{255, 0, 255, 255}, {255, 0, 255, 255}},
                          // Half-covering black: half of green's light, 0.5 encodes as 188.
                          Case{{0, 0, 0, 128}, {0, 187, 0, 255}},
                          // Half-covering white, premultiplied (0.5 stored as 188): white's half plus green's.
                          Case{{188, 188, 188, 128}, {188, 255, 188, 255}}}) {
        const view::RgbaImage shown = XrSnapshot::Over(Filled(8, 8, c.above), VideoTurned(0), kAhead);
        const std::array<int, 4> got = At(shown, 1, 4);
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(got[i], c.shown[i], 1) << i;
        }
    }
}

TEST(XrSnapshotTest, BothEyesGoSideBySideOverTheVideoOnlyWhereThereIsOne) {
    XrSnapshot snapshot;
    snapshot.eyes = {Filled(8, 8, {0, 0, 0, 0}), Filled(8, 8, {0, 0, 0, 0})};
    view::RgbaImage alone = snapshot.Compose();
    EXPECT_EQ(alone.width, 16);
    EXPECT_EQ(alone.height, 8);
    EXPECT_EQ(At(alone, 12, 4), (std::array<int, 4>{0, 0, 0, 0}));
    snapshot.video = VideoTurned(0);
    snapshot.video->eyes = {kAhead, kAhead};
    const view::RgbaImage composed = snapshot.Compose();
    EXPECT_EQ(At(composed, 1, 4), (std::array<int, 4>{0, 255, 0, 255}));
    EXPECT_EQ(At(composed, 8 + 6, 4), (std::array<int, 4>{0, 0, 255, 255}));
}

}  // namespace
}  // namespace obl::openxr
