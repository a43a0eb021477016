/*
 * Tests the Vulkan renderer by itself, by reading back what it drew and checking pixels, depths
 * and counters against values worked out from the geometry. The fixture makes one renderer per
 * test on the shared context and tears it down before the validation messages are collected.
 * Pictures come back either through the renderer's ReadBack or, for images handed in as a host
 * would, through the fixture's own copy commands. Those commands rely on the layouts Render leaves
 * the images in, so a Render has to come before each such copy of a new image.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <optional>

#include "tests/view/VulkanFixture.h"
#include "view/vulkan/VulkanHandle.h"
#include "view/vulkan/VulkanHeadViewRenderer.h"
#include "view/vulkan/VulkanMemory.h"

namespace obl::view {
namespace {

// An equirectangular picture in one colour with a square mark around (u, v).
std::shared_ptr<const Pixels> Picture(std::array<std::uint8_t, 3> fill, float u, std::array<std::uint8_t, 3> mark) {
    auto p = std::make_shared<Pixels>();
    p->width = 128;
    p->height = 64;
    p->rgba.resize(static_cast<std::size_t>(p->width) * p->height * 4);
    // The mark's middle column: u = 0.5 gives 64 and u = 0 gives 0, the seam of the panorama.
    const int mx = static_cast<int>(u * p->width);
    for (int y = 0; y < p->height; ++y) {
        for (int x = 0; x < p->width; ++x) {
            // Distance around the seam, the shorter way. With the mark at column 0, column 127 is
            // 1 away and not 127, so the mark continues on the other edge. The mark is 15 columns
            // wide, and 15 rows high from row 25 to 39.
            const int dx = std::min(std::abs(x - mx), p->width - std::abs(x - mx));
            const bool marked = dx < 8 && std::abs(y - p->height / 2) < 8;
            std::uint8_t* px = &p->rgba[(static_cast<std::size_t>(y) * p->width + x) * 4];
            const auto& c = marked ? mark : fill;
            px[0] = c[0];
            px[1] = c[1];
            px[2] = c[2];
            px[3] = 255;
        }
    }
    return p;
}

// Leaves out alpha; a test that needs it reads the fourth byte itself. The caller has to keep x
// and y within the picture.
std::array<int, 3> At(const RgbaImage& image, int x, int y) {
    const std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
    return {p[0], p[1], p[2]};
}

// The mean place (pixel units from the top left) of the dark pixels: where a black panel is.
Vec2 DarkCentre(const RgbaImage& image) {
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            // Only red is looked at, which will do for a black panel on a light grey ground. Half
            // a pixel is added to count from pixel centres: dark columns 46 to 49 average to 48,
            // the middle of 96.
            if (At(image, x, y)[0] < 60) {
                sx += x + 0.5;
                sy += y + 0.5;
                ++n;
            }
        }
    }
    // Without a dark pixel the answer lies outside the picture, so a panel that was not drawn
    // fails the comparison instead of dividing by zero.
    return n ? Vec2{static_cast<float>(sx / n), static_cast<float>(sy / n)} : Vec2{-1, -1};
}

HeadView PanelAhead(float metres) {
    HeadView view;
    view.eye = Vec3::Zero();
    // Mark and fill are the same grey, so nothing but the panel is dark.
    view.surface = Picture({230, 230, 230}, 0.5f, {230, 230, 230});
    Quad q;
    // The origin is a corner: -0.05 plus half of 0.1 puts the panel's centre on the axis straight
    // ahead.
    q.origin = {-0.05f, -0.05f, metres};
    q.right = {0.1f, 0, 0};
    q.up = {0, 0.1f, 0};
    q.size = {100, 100};
    q.color = Color::Black();
    view.quads.push_back(q);
    return view;
}

class VulkanHeadViewRendererTest : public test::VulkanTest {
protected:
    void SetUp() override {
        test::VulkanTest::SetUp();
        // An ASSERT in the base's SetUp returns only from that method. Without this check ctx()
        // would dereference a null context when no Vulkan is there.
        if (HasFatalFailure()) {
            return;
        }
        renderer = std::make_unique<VulkanHeadViewRenderer>(ctx());
        ASSERT_TRUE(renderer->ready()) << renderer->error();
    }
    void TearDown() override {
        // The renderer goes first, so that messages the validation layer gives while it is
        // destroyed are still collected by the base. GoogleTest also calls this after a failed
        // SetUp, when the pointer is still null and reset does nothing.
        renderer.reset();
        test::VulkanTest::TearDown();
    }

    // The eye looks along +z without a turn; tests move it or change its angles. The default field
    // is the one for pictures of 96 × 64.
    EyeView Eye(Vec3 at = Vec3::Zero(), Fov fov = Fov::Symmetric(96, 64, 90.0f)) { return {at, Quat::Identity(), fov}; }

    // An image as a host hands one over (an OpenXR swapchain's), and its pixels copied out.
    Result<DeviceImage> Target(VkExtent2D extent) {
        // The renderer needs the attachment usage to draw, and Pixels needs the transfer usage to
        // copy. With the sRGB format the bytes copied out are encoded values, not linear light.
        return MakeImage(ctx(), extent, VK_FORMAT_R8G8B8A8_SRGB,
                         VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT);
    }
    RgbaImage Pixels(const DeviceImage& image) {
        // The image must be in the colour attachment layout, as after a Render, and is given back
        // in it, so it can be read again or drawn into next. Finish comes first so that no frame
        // of the renderer is still under way.
        renderer->Finish();
        const VkExtent2D e = image.extent;
        auto buffer = MakeHostBuffer(ctx(), VkDeviceSize{e.width} * e.height * 4, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
        OneTimeCommands([&](VkCommandBuffer cmd) {
            VkImageMemoryBarrier barrier{};
            barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
            // Makes the colour writes visible to the copy and changes the layout in the same step;
            // copying without it could read stale pixels and would be reported by the validation
            // layer.
            barrier.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
            barrier.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
            barrier.oldLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
            barrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
            barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            barrier.image = image.image.get();
            barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
            vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0,
                                 0, nullptr, 0, nullptr, 1, &barrier);
            // The row length stays 0, which in Vulkan means tightly packed rows, so the buffer
            // holds exactly width × height × 4 bytes.
            VkBufferImageCopy copy{};
            copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
            copy.imageExtent = {e.width, e.height, 1};
            vkCmdCopyImageToBuffer(cmd, image.image.get(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer->buffer.get(),
                                   1, &copy);
            // Back to the layout the next frame expects.
            barrier.srcAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
            barrier.dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
            barrier.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
            barrier.newLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
            vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, 0,
                                 0, nullptr, 0, nullptr, 1, &barrier);
        });
        RgbaImage out{static_cast<int>(e.width), static_cast<int>(e.height), {}};
        // OneTimeCommands has waited for the queue, so the copy is finished by the time the mapped
        // memory is read.
        const auto* p = static_cast<const std::uint8_t*>(buffer->mapped);
        out.rgba.assign(p, p + out.width * out.height * 4);
        return out;
    }

    // A depth image's 32-bit floats copied out, rows from the top.
    std::vector<float> Depths(const DeviceImage& image) {
        // Works like Pixels but on the depth aspect, and does not turn the image back: it stays in
        // the transfer layout. The barrier expects the attachment layout, so a Render has to come
        // before each call.
        renderer->Finish();
        const VkExtent2D e = image.extent;
        auto buffer = MakeHostBuffer(ctx(), VkDeviceSize{e.width} * e.height * 4, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
        OneTimeCommands([&](VkCommandBuffer cmd) {
            VkImageMemoryBarrier barrier{};
            barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
            barrier.srcAccessMask = VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
            barrier.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
            barrier.oldLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
            barrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
            barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            barrier.image = image.image.get();
            barrier.subresourceRange = {VK_IMAGE_ASPECT_DEPTH_BIT, 0, 1, 0, 1};
            vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0,
                                 nullptr, 0, nullptr, 1, &barrier);
            VkBufferImageCopy copy{};
            copy.imageSubresource = {VK_IMAGE_ASPECT_DEPTH_BIT, 0, 0, 1};
            copy.imageExtent = {e.width, e.height, 1};
            vkCmdCopyImageToBuffer(cmd, image.image.get(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer->buffer.get(),
                                   1, &copy);
        });
        // A D32 texel is one 4-byte float, so the mapped bytes can be read as floats directly. The
        // vector is built from the range before the buffer is released.
        const auto* p = static_cast<const float*>(buffer->mapped);
        return {p, p + static_cast<std::size_t>(e.width) * e.height};
    }

    // Records commands through the callback, submits them and blocks until they are done. It
    // returns nothing because ASSERT_EQ may only stand in a function returning void; results leave
    // through what the callback captures.
    template <typename F>
    void OneTimeCommands(F record) {
        VkCommandPoolCreateInfo poolInfo{};
        poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
        poolInfo.queueFamilyIndex = ctx().queueFamily();
        VkCommandPool rawPool = VK_NULL_HANDLE;
        ASSERT_EQ(vkCreateCommandPool(ctx().device(), &poolInfo, nullptr, &rawPool), VK_SUCCESS);
        // Owns the pool from here on. Destroying a pool frees its command buffers, which is why
        // cmd is not freed by itself.
        VulkanCommandPool pool(ctx().device(), rawPool);
        VkCommandBufferAllocateInfo alloc{};
        alloc.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
        alloc.commandPool = rawPool;
        alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        alloc.commandBufferCount = 1;
        VkCommandBuffer cmd = VK_NULL_HANDLE;
        vkAllocateCommandBuffers(ctx().device(), &alloc, &cmd);
        VkCommandBufferBeginInfo begin{};
        begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
        vkBeginCommandBuffer(cmd, &begin);
        record(cmd);
        vkEndCommandBuffer(cmd);
        VkSubmitInfo submit{};
        submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
        submit.commandBufferCount = 1;
        submit.pCommandBuffers = &cmd;
        vkQueueSubmit(ctx().queue(), 1, &submit, VK_NULL_HANDLE);
        // Needed before returning: the pool goes out of scope while its command buffer must no
        // longer be in use, and the callers read the mapped buffer right away.
        vkQueueWaitIdle(ctx().queue());
    }

    std::unique_ptr<VulkanHeadViewRenderer> renderer;
};

TEST_F(VulkanHeadViewRendererTest, ATurnedSurfaceShowsTheBackOfItsPictureAhead) {
    HeadView view;
    // The picture's back (u = 0) holds a green mark.
    view.surface = Picture({0, 0, 255}, 0.0f, {0, 255, 0});
    struct Case {
        float turn;
        bool greenAhead;
    };
    // Half a turn either way has to bring the same back to the front, while a quarter turn leaves
    // it out of sight at the side.
    for (const Case& c : {Case{0, false}, Case{180, true}, Case{-180, true}, Case{90, false}}) {
        SCOPED_TRACE(c.turn);
        view.surfaceRotation = Quat::Euler(0, c.turn, 0);
        const RgbaImage image = renderer->ReadBack(view, Eye(), 96, 64);
        ASSERT_FALSE(image.rgba.empty()) << renderer->error();
        const auto centre = At(image, 48, 32);
        // The two checks together demand a clear colour: a mix of green and blue would make both
        // conditions false, and one of the expectations fails in either case.
        EXPECT_EQ(centre[1] > 200 && centre[2] < 50, c.greenAhead);
        EXPECT_EQ(centre[2] > 200 && centre[1] < 50, !c.greenAhead);
    }
}

TEST_F(VulkanHeadViewRendererTest, TwoEyesSeeANearPanelWithParallaxIntoHandedImages) {
    const HeadView view = PanelAhead(0.5f);
    // Half the distance between the eyes, in metres: they stand 64 mm apart.
    constexpr float kHalfIpd = 0.032f;
    const std::array<EyeView, 2> eyes = {Eye({-kHalfIpd, 0, 0}), Eye({kHalfIpd, 0, 0})};
    auto left = Target({96, 64});
    auto right = Target({96, 64});
    ASSERT_TRUE(left && right);
    std::array<VulkanTarget, 2> targets{};
    // An undefined layout lets the first frame discard what the image held, as befits a new image.
    targets[0] = {left->image.get(), VK_FORMAT_R8G8B8A8_SRGB, {96, 64}, 0, VK_IMAGE_LAYOUT_UNDEFINED};
    targets[1] = {right->image.get(), VK_FORMAT_R8G8B8A8_SRGB, {96, 64}, 0, VK_IMAGE_LAYOUT_UNDEFINED};
    ASSERT_TRUE(renderer->Render(view, eyes, targets)) << renderer->error();
    // Later frames find the images where the host keeps them.
    targets[0].layout = targets[1].layout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    ASSERT_TRUE(renderer->Render(view, eyes, targets)) << renderer->error();
    const RgbaImage l = Pixels(*left);
    const RgbaImage r = Pixels(*right);
    // 90° across 96 pixels: 48 pixels per unit of tangent; each eye 0.032 / 0.5 of it off centre.
    const double shift = 48.0 * kHalfIpd / 0.5;
    EXPECT_NEAR(DarkCentre(l).x, 48 + shift, 0.6);
    EXPECT_NEAR(DarkCentre(r).x, 48 - shift, 0.6);
    // The images are locals and go at the end of the test, before TearDown resets the renderer, so
    // it is told to let go of them while they still exist.
    renderer->Forget(left->image.get());
    renderer->Forget(right->image.get());
}

TEST_F(VulkanHeadViewRendererTest, AnAsymmetricFieldOfViewPutsStraightAheadWhereItsAnglesSay) {
    const HeadView view = PanelAhead(1.0f);
    struct Case {
        Fov fov;
    };
    const float d = kDeg2Rad;
    // The angles are given as left, right, up and down, with left and down negative. The first
    // case is symmetric across, the second is wider to the left, and the third differs on all four
    // sides.
    for (const Case& c : {Case{{-45 * d, 45 * d, 30 * d, -30 * d}}, Case{{-50 * d, 30 * d, 30 * d, -30 * d}},
                          Case{{-20 * d, 55 * d, 40 * d, -25 * d}}}) {
        const RgbaImage image = renderer->ReadBack(view, Eye(Vec3::Zero(), c.fov), 96, 64);
        ASSERT_FALSE(image.rgba.empty()) << renderer->error();
        const double tl = std::tan(c.fov.angleLeft), tr = std::tan(c.fov.angleRight);
        const double tu = std::tan(c.fov.angleUp), td = std::tan(c.fov.angleDown);
        const Vec2 centre = DarkCentre(image);
        // The picture is flat, so places go by tangents and not by angles. For 50° left and 30°
        // right, 1.192 / (1.192 + 0.577) × 96 gives 64.7.
        EXPECT_NEAR(centre.x, -tl / (tr - tl) * 96, 0.6);
        // Rows count from the top, hence the upper angle in the numerator: 40° up and 25° down
        // give 0.839 / 1.305 × 64, about 41.1.
        EXPECT_NEAR(centre.y, tu / (tu - td) * 64, 0.6);
    }
}

TEST_F(VulkanHeadViewRendererTest, CountersShowUploadsOnlyForNewPicturesAndAPassPerEye) {
    HeadView view = PanelAhead(1.0f);
    const std::array<EyeView, 2> eyes = {Eye({-0.03f, 0, 0}), Eye({0.03f, 0, 0})};
    auto a = Target({64, 64});
    auto b = Target({64, 64});
    ASSERT_TRUE(a && b);
    const std::array<VulkanTarget, 2> targets = {
        VulkanTarget{a->image.get(), VK_FORMAT_R8G8B8A8_SRGB, {64, 64}, 0, VK_IMAGE_LAYOUT_UNDEFINED},
        VulkanTarget{b->image.get(), VK_FORMAT_R8G8B8A8_SRGB, {64, 64}, 0, VK_IMAGE_LAYOUT_UNDEFINED}};
    // 32768 bytes, the size of what Picture makes, at four bytes per pixel.
    const std::uint64_t picture = 128 * 64 * 4;
    ASSERT_TRUE(renderer->Render(view, eyes, targets));
    EXPECT_EQ(renderer->counters().bytesUploaded, picture + 4);  // and the white pixel of plain quads
    EXPECT_EQ(renderer->counters().renderPasses, 2u);
    EXPECT_EQ(renderer->counters().drawCalls, 4u);  // surface and panel, twice
    // Surface and panel use different pipelines, and each of the two passes has to bind both anew.
    EXPECT_EQ(renderer->counters().pipelineSwitches, 4u);
    ASSERT_TRUE(renderer->Render(view, eyes, targets));
    // Zero after an unchanged view shows two things: the counters tell of the latest Render and
    // are not summed up, and a surface that stays the same object is not sent again.
    EXPECT_EQ(renderer->counters().bytesUploaded, 0u);
    // The next video picture: its bytes once, for both eyes.
    view.surface = Picture({10, 10, 10}, 0.5f, {10, 10, 10});
    ASSERT_TRUE(renderer->Render(view, eyes, targets));
    EXPECT_EQ(renderer->counters().bytesUploaded, picture);
    // Several new pictures in a row, with no wait between the frames, before Finish has to bring
    // the renderer to rest.
    for (int i = 0; i < 4; ++i) {
        view.surface = Picture({10, 10, 10}, 0.5f, {10, 10, 10});
        ASSERT_TRUE(renderer->Render(view, eyes, targets));
    }
    renderer->Finish();
    EXPECT_TRUE(renderer->Idle());
}

TEST_F(VulkanHeadViewRendererTest, TheSurfaceUnrolledIsItsPictureTopRowFirstTimesTheTint) {
    // Inside a test of this fixture the plain name Pixels means the fixture's method, so the type
    // needs its namespace.
    auto picture = std::make_shared<view::Pixels>();
    picture->width = 64;
    picture->height = 32;
    for (int y = 0; y < picture->height; ++y) {
        for (int x = 0; x < picture->width; ++x) {
            // Red grows with the column up to 252 and green with the row up to 248, so each texel
            // has its own colour and any shift, flip or swap of the axes is noticed.
            const auto r = static_cast<std::uint8_t>(x * 4);
            const auto g = static_cast<std::uint8_t>(y * 8);
            picture->rgba.insert(picture->rgba.end(), {r, g, 200, 255});
        }
    }
    HeadView view = PanelAhead(1.0f);
    view.surface = picture;
    view.tint = Color{0.5f, 0.5f, 0.5f, 1.0f};
    // Turned or not, laid out flat it is the picture itself; the panel is not in it.
    view.surfaceRotation = Quat::Euler(0, 90, 0);
    // The picture asked for has the size of the texture, so one pixel answers to one texel and no
    // filtering blurs the comparison.
    const RgbaImage image = renderer->ReadBack(view, Eye(), 64, 32, VulkanScenePart::kSurfaceUnrolled);
    ASSERT_FALSE(image.rgba.empty()) << renderer->error();
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 64; ++x) {
            // The source keeps its bottom row first and the result its top row first: row 0 of the
            // result is row 31 of the source.
            const std::uint8_t* source = &picture->rgba[(static_cast<std::size_t>(31 - y) * 64 + x) * 4];
            const std::array<int, 3> got = At(image, x, y);
            for (int c = 0; c < 3; ++c) {
                // The tint multiplies the encoded values: 160 becomes 80. Halving the linear light
                // instead would give about 116.
                ASSERT_NEAR(got[c], source[c] * 0.5, 1.0) << x << "," << y << " channel " << c;
            }
        }
    }
}

TEST_F(VulkanHeadViewRendererTest, AboveTheSurfaceWhatNothingCoversIsTransparentAndAPanelCoversWithItsAlpha) {
    HeadView view = PanelAhead(1.0f);
    view.quads[0].color = Color{1.0f, 1.0f, 1.0f, 0.5f};
    // This part leaves out the surface, whose grey of 230 would otherwise fill the corner checked
    // below.
    const RgbaImage image = renderer->ReadBack(view, Eye(), 96, 64, VulkanScenePart::kAboveSurface);
    ASSERT_FALSE(image.rgba.empty()) << renderer->error();
    const auto alpha = [&](int x, int y) { return image.rgba[(static_cast<std::size_t>(y) * 96 + x) * 4 + 3]; };
    EXPECT_EQ(At(image, 2, 2), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(alpha(2, 2), 0);
    // Half of white's light, stored premultiplied in sRGB: 0.5 encodes as 188.
    EXPECT_NEAR(At(image, 48, 32)[0], 188, 1);
    EXPECT_NEAR(alpha(48, 32), 128, 1);
}

TEST_F(VulkanHeadViewRendererTest, ADepthImageGetsTheDepthOfWhatWasDrawnLastAndInfinityElsewhere) {
    // Without this entry point the renderer has no way to resolve depth into a handed image, so
    // there is nothing to test.
    if (!ctx().createRenderPass2()) {
        GTEST_SKIP() << "the device cannot resolve depth";
    }
#if defined(__aarch64__)
    // Mesa 22.3's lavapipe built for aarch64 (run here under qemu-aarch64)
    // crashes executing a pass that resolves multisampled depth; drawn with
    // one sample it gives this test's depths. A fault of that driver.
    if (ctx().deviceName().rfind("llvmpipe", 0) == 0) {
        GTEST_SKIP() << "aarch64 lavapipe crashes resolving depth";
    }
#endif
    HeadView view = PanelAhead(1.0f);
    // A ball 2 m ahead, to the left; a transparent quad nearer, in front of it all.
    Solid ball;
    ball.shape.kind = ColliderShape::Kind::Sphere;
    ball.shape.center = {-0.5f, 0, 2.0f};
    ball.shape.radius = 0.25f;
    view.solids.push_back(ball);
    Quad glass = view.quads[0];
    // At 0.5 m and two metres wide this quad reaches a tangent of 2 on each side and covers the
    // whole view. With alpha 0 it must leave no depth, or every value checked below would be that
    // of 0.5 m.
    glass.origin = {-1, -1, 0.5f};
    glass.right = {2, 0, 0};
    glass.up = {0, 2, 0};
    glass.color = Color{1, 1, 1, 0};
    view.quads.push_back(glass);
    auto colour = Target({96, 64});
    // The transfer usage is there for Depths, which copies the image out.
    auto depth = MakeImage(ctx(), {96, 64}, VK_FORMAT_D32_SFLOAT,
                           VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT);
    ASSERT_TRUE(colour && depth);
    VulkanTarget target{colour->image.get(), VK_FORMAT_R8G8B8A8_SRGB, {96, 64}, 0, VK_IMAGE_LAYOUT_UNDEFINED};
    target.depth = depth->image.get();
    target.depthFormat = VK_FORMAT_D32_SFLOAT;
    const EyeView eye = Eye();
    // Both parts have to give the same depths, since the surface counts as infinitely far whether
    // it is drawn or not.
    for (const VulkanScenePart part : {VulkanScenePart::kWhole, VulkanScenePart::kAboveSurface}) {
        ASSERT_TRUE(renderer->Render(view, std::span(&eye, 1), std::span(&target, 1), part)) << renderer->error();
        // The second round finds the colour image in the layout the first one left it in.
        target.layout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        const std::vector<float> d = Depths(*depth);
        const auto at = [&](int x, int y) { return d[static_cast<std::size_t>(y) * 96 + x]; };
        const float near = VulkanHeadViewRenderer::kNearPlane;
        // Depth is stored as 1 - near / distance: 0 at the near plane and 1 at infinity. Pixel
        // (90, 5) lies beside the panel and the ball, where only the glass and the surface are.
        EXPECT_FLOAT_EQ(at(90, 5), 1.0f);
        EXPECT_NEAR(at(48, 32), 1.0f - near / 1.0f, 1e-5f);
        // The ball's front, 1.75 m ahead along its centre's ray.
        const int ballX = static_cast<int>(48 + 48 * (-0.5f / 2.0f));
        EXPECT_NEAR(at(ballX, 32), 1.0f - near / 1.75f, 2e-4f);
    }
    renderer->Forget(colour->image.get());
    // The image still belongs to the test after Forget and can be read. The panel's black comes
    // through the clear glass unchanged.
    EXPECT_EQ(At(Pixels(*colour), 48, 32), (std::array<int, 3>{0, 0, 0}));
}

TEST_F(VulkanHeadViewRendererTest, MismatchedEyesAndTargetsAreRefused) {
    const HeadView view = PanelAhead(1.0f);
    const std::array<EyeView, 2> eyes = {Eye(), Eye()};
    auto a = Target({32, 32});
    ASSERT_TRUE(a);
    const VulkanTarget one{a->image.get(), VK_FORMAT_R8G8B8A8_SRGB, {32, 32}, 0, VK_IMAGE_LAYOUT_UNDEFINED};
    // Two eyes with a single target: Render has to return false and leave a reason in error().
    EXPECT_FALSE(renderer->Render(view, eyes, std::span(&one, 1)));
    EXPECT_FALSE(renderer->error().empty());
    const VulkanTarget empty{a->image.get(), VK_FORMAT_R8G8B8A8_SRGB, {0, 32}, 0, VK_IMAGE_LAYOUT_UNDEFINED};
    // Here the counts match and only the width of 0 is wrong; ReadBack answers such a size with an
    // empty picture.
    EXPECT_FALSE(renderer->Render(view, std::span(eyes.data(), 1), std::span(&empty, 1)));
    EXPECT_TRUE(renderer->ReadBack(view, Eye(), 0, 10).rgba.empty());
}

TEST_F(VulkanHeadViewRendererTest, ADeviceMadeElsewhereIsAdoptedDrawnWithAndLeftToItsOwner) {
    // As an OpenXR runtime makes them: here the shared context plays the runtime.
    const VulkanRequirements needs = VulkanContext::Requirements();
    EXPECT_GE(needs.apiVersion, VK_API_VERSION_1_1);
    const AdoptedVulkan handed{ctx().instance(), ctx().physicalDevice(), ctx().device(), ctx().queueFamily(), 0};
    {
        // The renderer is declared after the adopted context and so is destroyed before it, while
        // the context it draws with still exists. At the end of the block the context goes too,
        // but must leave the device to the shared one.
        auto adopted = VulkanContext::Adopt(handed);
        EXPECT_EQ(adopted->device(), ctx().device());
        EXPECT_EQ(adopted->queue(), ctx().queue());
        EXPECT_EQ(adopted->deviceName(), ctx().deviceName());
        VulkanHeadViewRenderer own(*adopted);
        ASSERT_TRUE(own.ready()) << own.error();
        const RgbaImage image = own.ReadBack(PanelAhead(1.0f), Eye(), 96, 64);
        ASSERT_FALSE(image.rgba.empty()) << own.error();
        // The middle shows the black panel and the corner the grey surface, so the adopted device
        // has really drawn both.
        EXPECT_LT(At(image, 48, 32)[0], 10);
        EXPECT_GT(At(image, 2, 2)[0], 220);
    }
    // The device outlives the adopted context: the shared renderer still draws.
    EXPECT_FALSE(renderer->ReadBack(PanelAhead(1.0f), Eye(), 32, 32).rgba.empty());
}

}  // namespace
}  // namespace obl::view
