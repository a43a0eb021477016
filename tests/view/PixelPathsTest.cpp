// The software renderer draws the same bytes on every CPU: the portable path
// against the vector one (SSE2 or NEON), on one machine, over pictures of
// odd sizes, looks across the seam behind the head and past the top and
// bottom rows, tints, texels of every alpha and video pictures in planes.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/PixelPath.h"
#include "engine/PlanePicture.h"
#include "view/HeadView.h"
#include "view/HeadViewRenderer.h"

namespace obl::view {
namespace {

// Bytes from a fixed generator: neighbouring texels far apart, so that a
// weighing in another order shows in the last bit.
std::vector<std::uint8_t> Noise(std::size_t n, std::uint32_t seed) {
    std::vector<std::uint8_t> bytes(n);
    for (auto& b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(seed >> 24);
    }
    return bytes;
}

std::shared_ptr<const Pixels> RgbaPicture(int width, int height, std::uint32_t seed) {
    auto p = std::make_shared<Pixels>();
    p->width = width;
    p->height = height;
    p->rgba = Noise(static_cast<std::size_t>(width) * height * 4, seed);
    return p;
}

// An 8-bit limited-range BT.709 picture in its planes, rows padded.
std::shared_ptr<const Pixels> PlanesPicture(int width, int height) {
    auto picture = std::make_shared<PlanePicture>();
    picture->width = width;
    picture->height = height;
    picture->matrix = PlanePicture::Matrix::Bt709;
    auto store = std::make_shared<std::vector<std::vector<std::uint8_t>>>();
    for (int p = 0; p < 3; ++p) {
        const int stride = (p == 0 ? width : picture->chromaWidth()) + 3;
        const int rows = p == 0 ? height : picture->chromaHeight();
        const auto& plane = store->emplace_back(Noise(static_cast<std::size_t>(stride) * rows, 7u + p));
        picture->planes[p] = {plane.data(), stride};
    }
    picture->owner = store;
    auto pixels = std::make_shared<Pixels>();
    pixels->width = width;
    pixels->height = height;
    pixels->planes = picture;
    return pixels;
}

struct PathCase {
    std::string name;
    std::shared_ptr<const Pixels> surface;
    float yaw, pitch;
    Color tint = Color::White();
    /// A panel with a picture of its own ahead.
    bool panel = false;
};

std::ostream& operator<<(std::ostream& out, const PathCase& c) { return out << c.name; }

class PixelPathsTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(PixelPathsTest, ThePortablePathDrawsTheSameBytesAsTheVectorOne) {
    if (!HasPixelPath(PixelPath::Simd)) {
        GTEST_SKIP() << "only the portable path is built here";
    }
    const PathCase& c = GetParam();
    HeadView view;
    view.surface = c.surface;
    view.rotation = Quat::Euler(-c.pitch, c.yaw, 0);
    view.tint = c.tint;
    if (c.panel) {
        Quad q;
        q.origin = view.eye + Vec3{-0.4f, -0.3f, 1.0f};
        q.right = {0.8f, 0.0f, 0.1f};
        q.up = {0.0f, 0.6f, 0.0f};
        q.size = {800, 600};
        q.color = {1.0f, 0.9f, 0.8f, 0.7f};
        q.picture = RgbaPicture(13, 7, 99);
        view.quads.push_back(q);
    }
    HeadViewRenderer portable({67, 43, 100.0f, 1, PixelPath::Portable});
    HeadViewRenderer simd({67, 43, 100.0f, 1, PixelPath::Simd});
    const std::vector<std::uint8_t> expected = portable.Render(view).rgba;
    const std::vector<std::uint8_t>& drawn = simd.Render(view).rgba;
    ASSERT_EQ(drawn.size(), expected.size());
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        ASSERT_EQ(drawn[i], expected[i]) << "pixel " << i / 4 % 67 << "," << i / 4 / 67 << " channel " << i % 4;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, PixelPathsTest,
    ::testing::Values(PathCase{"one_texel", RgbaPicture(1, 1, 1), 0, 0},
                      PathCase{"three_by_two_across_the_seam", RgbaPicture(3, 2, 2), 180, 0},
                      PathCase{"odd_ahead", RgbaPicture(37, 19, 3), 10, 5},
                      PathCase{"odd_across_the_seam", RgbaPicture(37, 19, 4), 175, -10},
                      PathCase{"past_the_top_row", RgbaPicture(101, 51, 5), 30, 85},
                      PathCase{"past_the_bottom_row", RgbaPicture(101, 51, 6), -60, -85},
                      PathCase{"tinted", RgbaPicture(64, 32, 7), 90, 20, Color{0.5f, 1.2f, 0.8f, 1.0f}},
                      PathCase{"panel_with_alpha", RgbaPicture(64, 32, 8), 0, 0, Color::White(), true},
                      PathCase{"video_planes_odd", PlanesPicture(45, 23), 170, 15},
                      PathCase{"video_planes_even", PlanesPicture(64, 32), -20, -30}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace obl::view
