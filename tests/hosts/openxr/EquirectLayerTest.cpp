// The video's own layer: its image is written again for a new picture (by
// identity, never by its pixels) or a new tint, a new swapchain made for a
// new size; the layer covers the whole sphere at infinity, turned as the
// surface is, in OpenXR's handedness.

#include <gtest/gtest.h>

#include <cmath>

#include "hosts/openxr/EquirectLayer.h"
#include "tests/support/CaseName.h"

namespace obl::openxr {
namespace {

// Checks the two static functions EquirectLayer decides with. Needed compares what was last
// written with a scene and answers none, rewrite or recreate; Layer turns a size and a rotation
// into the struct handed to OpenXR. Picture fills its pictures with one grey value, so two of the
// same size differ only in which object they are, and the change cases rest on that. The pose case
// works the layer's orientation out by hand and compares the direction of the picture's centre.
std::shared_ptr<const view::Pixels> Picture(int width, int height) {
    auto p = std::make_shared<view::Pixels>();
    p->width = width;
    p->height = height;
    p->rgba.assign(static_cast<std::size_t>(width) * height * 4, 128);
    return p;
}

// Both the test body and the table use this one object, so their pointers are equal. Calling
// Picture(64, 32) again in a case would make a different picture as far as the layer is concerned.
const std::shared_ptr<const view::Pixels> kFirst = Picture(64, 32);

struct ChangeCase {
    const char* name;
    bool written;  // the layer already holds kFirst, white
    std::shared_ptr<const view::Pixels> picture;
    Color tint;
    EquirectLayer::Change expected;
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class EquirectLayerChangeTest : public testing::TestWithParam<ChangeCase> {};

TEST_P(EquirectLayerChangeTest, WritesTheImageOnlyForANewPictureOrTint) {
    const ChangeCase& c = GetParam();
    // Left empty, this stands for a layer that has written nothing yet, where the first picture
    // must give kRecreate.
    std::optional<EquirectLayer::Content> written;
    if (c.written) {
        written = EquirectLayer::Content{kFirst, Color::White()};
    }
    view::HeadView scene;
    scene.surface = c.picture;
    scene.tint = c.tint;
    // The scene is turned in each case, so the kNone cases also show that a rotation alone writes
    // nothing: it belongs to the layer's pose, not to its image.
    scene.surfaceRotation = Quat::Euler(0, 40, 0);
    EXPECT_EQ(EquirectLayer::Needed(written, scene), c.expected);
}

auto SameBytesElsewhere() {
    // Copies the pixels into a new allocation: the same 64 by 32 bytes at another address. The
    // size still fits the swapchain, so kRewrite is expected and not kRecreate.
    auto p = std::make_shared<view::Pixels>(*kFirst);
    return std::shared_ptr<const view::Pixels>(p);
}

INSTANTIATE_TEST_SUITE_P(Changes, EquirectLayerChangeTest,
                         testing::Values(ChangeCase{"the first picture needs a swapchain", false, kFirst,
                                                    Color::White(), EquirectLayer::Change::kRecreate},
                                         ChangeCase{"no picture needs nothing", false, nullptr, Color::White(),
                                                    EquirectLayer::Change::kNone},
                                         ChangeCase{"the same picture and tint, turned, needs nothing", true, kFirst,
                                                    Color::White(), EquirectLayer::Change::kNone},
                                         ChangeCase{"a new picture of the same bytes is rewritten", true,
                                                    SameBytesElsewhere(), Color::White(),
                                                    EquirectLayer::Change::kRewrite},
                                         ChangeCase{"a fading tint is rewritten", true, kFirst,
                                                    Color{0.5f, 0.5f, 0.5f, 1.0f}, EquirectLayer::Change::kRewrite},
                                         ChangeCase{"the tint's alpha alone is not", true, kFirst,
                                                    Color{1.0f, 1.0f, 1.0f, 0.2f}, EquirectLayer::Change::kNone},
                                         ChangeCase{"a picture of another size needs a new swapchain", true,
                                                    Picture(64, 64), Color::White(), EquirectLayer::Change::kRecreate}),
                         [](const auto& info) { return test::CaseName(info.param.name); });

TEST(EquirectLayerTest, CoversTheWholeSphereAtInfinityTurnedAsTheSurface) {
    struct Case {
        float yaw;
        // Where the picture's centre column lies, in OpenXR's space (-z ahead).
        XrVector3f centre;
    };
    for (const Case& c : {Case{0, {0, 0, -1}}, Case{90, {1, 0, 0}}, Case{180, {0, 0, 1}}, Case{-90, {-1, 0, 0}}}) {
        SCOPED_TRACE(c.yaw);
        const XrCompositionLayerEquirect2KHR layer = EquirectLayer::Layer(
            reinterpret_cast<XrSpace>(1), reinterpret_cast<XrSwapchain>(2), 640, 320, Quat::Euler(0, c.yaw, 0));
        EXPECT_EQ(layer.type, XR_TYPE_COMPOSITION_LAYER_EQUIRECT2_KHR);
        EXPECT_EQ(layer.eyeVisibility, XR_EYE_VISIBILITY_BOTH);
        EXPECT_EQ(layer.subImage.imageRect.extent.width, 640);
        EXPECT_EQ(layer.subImage.imageRect.extent.height, 320);
        // In the equirect2 extension a radius of zero means an infinitely large sphere, so moving
        // the head gives no parallax.
        EXPECT_EQ(layer.radius, 0.0f);
        EXPECT_FLOAT_EQ(layer.centralHorizontalAngle, 2.0f * 3.14159265f);
        EXPECT_FLOAT_EQ(layer.upperVerticalAngle, 3.14159265f / 2.0f);
        EXPECT_FLOAT_EQ(layer.lowerVerticalAngle, -3.14159265f / 2.0f);
        // The layer's -z (its image's centre) turned by its orientation.
        const XrQuaternionf q = layer.pose.orientation;
        // The negated third column of the quaternion's rotation matrix, which is (0, 0, -1) turned
        // by q. For yaw 90 the layer needs q.y = -0.7071 and q.w = 0.7071: x = -(2 * -0.5) = 1 and
        // z = -(1 - 2 * 0.5) = 0, the picture's centre to the right.
        const float x = -(2 * (q.x * q.z + q.w * q.y));
        const float z = -(1 - 2 * (q.x * q.x + q.y * q.y));
        EXPECT_NEAR(x, c.centre.x, 1e-5f);
        EXPECT_NEAR(z, c.centre.z, 1e-5f);
    }
}

}  // namespace
}  // namespace obl::openxr
