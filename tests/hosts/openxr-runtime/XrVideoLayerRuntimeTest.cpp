// The 360° video as the compositor's own layer, against the test runtime
// (which offers XR_KHR_composition_layer_equirect2): the snapshot of a scene
// with its own video layer agrees with the one drawn into the eyes alone,
// within the renderer-agreement tolerance, and the layer's image is written
// only for a new picture or tint; a frame submits the video's layer first,
// the eyes over it with alpha and with their depth
// (XR_KHR_composition_layer_depth).

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "engine/LogCapture.h"
#include "hosts/openxr/XrHost.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/ResultFailure.h"

namespace obl::openxr {
namespace {

// A smooth picture, so that sampling it once or twice looks alike: hue
// around, light up and down.
std::shared_ptr<const view::Pixels> Sky() {
    auto p = std::make_shared<view::Pixels>();
    p->width = 256;
    p->height = 128;
    for (int y = 0; y < p->height; ++y) {
        for (int x = 0; x < p->width; ++x) {
            // One full wave over the 256 columns, so the right edge runs on into the left without
            // a seam. The values stay between 28 and 228 and fit a byte.
            const auto r = static_cast<std::uint8_t>(128 + 100 * std::sin(x * 6.2832f / 256));
            // From 40 in the top row to 230 in row 127 (40 + 190.5, cut to a whole number).
            const auto g = static_cast<std::uint8_t>(40 + y * 1.5f);
            const auto b = static_cast<std::uint8_t>(128 + 100 * std::cos(x * 6.2832f / 256));
            p->rgba.insert(p->rgba.end(), {r, g, b, 255});
        }
    }
    // A new object on each call, though the bytes are the same. The write-count test relies on
    // this: it passes a second `Sky()` as the next picture and expects a new write.
    return p;
}

view::HeadView Scene(const std::shared_ptr<const view::Pixels>& sky) {
    view::HeadView scene;
    scene.eye = {0, 1.6f, 0};
    scene.surface = sky;
    // Neither the tint nor the rotation below is neutral, so a drawing path that dropped one of
    // them would not agree with the other path.
    scene.tint = Color{0.8f, 0.8f, 0.8f, 1.0f};
    scene.surfaceRotation = Quat::Euler(0, 30, 0);
    // A half-covering panel ahead, partly in view of both eyes.
    view::Quad panel;
    panel.origin = {-0.3f, 1.4f, 1.0f};
    panel.right = {0.4f, 0, 0};
    panel.up = {0, 0.3f, 0};
    panel.size = {400, 300};
    // An alpha of 0.6 lets the sky show through, so the comparison also covers how the eyes'
    // picture is blended over the video.
    panel.color = Color{0.1f, 0.1f, 0.1f, 0.6f};
    scene.quads.push_back(panel);
    return scene;
}

/// What the frames ended with: each layer's type and flags, and each eye's depth.
class EndFrameRecorder final : public XrFrameCalls {
public:
    explicit EndFrameRecorder(std::unique_ptr<XrFrameCalls> runtime) : _runtime(std::move(runtime)) {}

    XrResult WaitFrame(XrFrameState& state) override { return _runtime->WaitFrame(state); }
    XrResult BeginFrame() override { return _runtime->BeginFrame(); }
    XrResult LocateViews(const XrViewLocateInfo& info, XrViewState& state, std::array<XrView, 2>& views) override {
        return _runtime->LocateViews(info, state, views);
    }
    XrResult EndFrame(const XrFrameEndInfo& info) override {
        // Emptied first, so both lists describe the latest frame alone.
        layers.clear();
        depth.clear();
        for (uint32_t i = 0; i < info.layerCount; ++i) {
            // Copied by value, because the layer structures belong to the caller and need not
            // outlive this call.
            layers.emplace_back(info.layers[i]->type, info.layers[i]->layerFlags);
            if (info.layers[i]->type != XR_TYPE_COMPOSITION_LAYER_PROJECTION) {
                continue;
            }
            // OpenXR layer structures begin with the same header fields, and the type checked
            // above says that this one is a projection.
            const auto* projection = reinterpret_cast<const XrCompositionLayerProjection*>(info.layers[i]);
            for (uint32_t v = 0; v < projection->viewCount; ++v) {
                // Looks at the first structure in the chain only; depth info placed further along
                // would not be recorded.
                const auto* next = static_cast<const XrBaseInStructure*>(projection->views[v].next);
                if (next && next->type == XR_TYPE_COMPOSITION_LAYER_DEPTH_INFO_KHR) {
                    depth.push_back(*reinterpret_cast<const XrCompositionLayerDepthInfoKHR*>(next));
                }
            }
        }
        return _runtime->EndFrame(info);
    }

    std::vector<std::pair<XrStructureType, XrCompositionLayerFlags>> layers;
    std::vector<XrCompositionLayerDepthInfoKHR> depth;

private:
    std::unique_ptr<XrFrameCalls> _runtime;
};

class XrVideoLayerRuntimeTest : public test::EngineTest {
protected:
    // Creates a host and runs empty frames until it has focus. It checks with EXPECT, as ASSERT
    // can't return from a function with a result, and gives null if creation failed, so callers
    // assert the pointer first.
    std::unique_ptr<XrHost> Start(bool videoLayer) {
        XrHostOptions options;
        options.videoLayer = videoLayer;
        auto started = XrHost::Create(options);
        EXPECT_TRUE(started) << test::Failure(started).value_or("");
        if (!started) {
            return nullptr;
        }
        std::unique_ptr<XrHost> host = std::move(*started);
        for (int i = 0; i < 400 && !host->Focused(); ++i) {
            EXPECT_FALSE(host->Poll().lost);
            if (host->Running()) {
                XrHost::Frame frame;
                EXPECT_FALSE(host->BeginFrame(frame));
                EXPECT_FALSE(host->EndFrame(frame, nullptr, Color{}, nullptr));
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        EXPECT_TRUE(host->Focused());
        return host;
    }

    /// One frame drawing `scene` from fixed eyes, whatever the runtime's head says.
    void Draw(XrHost& host, const view::HeadView& scene, XrSnapshot* snapshot) {
        // The runtime may say that a frame need not be drawn. Such frames are ended empty and the
        // next one is tried, up to 50.
        for (int i = 0; i < 50; ++i) {
            XrHost::Frame frame;
            ASSERT_FALSE(host.BeginFrame(frame));
            const bool draws = frame.shouldRender;
            // Marked valid because the views are replaced below, so the drawing doesn't hang on
            // what the runtime tracked.
            frame.viewsValid = true;
            for (std::size_t e = 0; e < 2; ++e) {
                frame.views[e].position = {e == 0 ? -0.032f : 0.032f, 1.6f, 0};
                frame.views[e].rotation = Quat::Euler(5, -10, 0);
                // Left and right differ, as do up and down, so a path that took the field of view
                // as symmetric would shift its picture against the other.
                frame.views[e].fov = {-0.8f, 0.7f, 0.6f, -0.7f};
            }
            if (!draws) {
                frame.shouldRender = false;
                // A frame that has begun must be ended even with nothing to draw, or OpenXR's
                // frame order is broken.
                ASSERT_FALSE(host.EndFrame(frame, nullptr, Color{}, nullptr));
                continue;
            }
            ASSERT_FALSE(host.EndFrame(frame, &scene, Color{}, snapshot));
            return;
        }
        FAIL() << "the runtime never asked for a frame to be drawn";
    }

    LogCapture log;
};

TEST_F(XrVideoLayerRuntimeTest, ASnapshotWithTheVideosOwnLayerAgreesWithOneDrawnIntoTheEyes) {
    const view::HeadView scene = Scene(Sky());
    std::array<view::RgbaImage, 2> pictures;
    // The host is local to the loop body, so the first is gone before the second starts.
    for (const bool layer : {true, false}) {
        std::unique_ptr<XrHost> host = Start(layer);
        ASSERT_TRUE(host);
        // Without this, a host that ignored the option would draw both pictures the same way, and
        // their agreement would prove nothing.
        ASSERT_EQ(host->VideoLayer(), layer);
        XrSnapshot snapshot;
        Draw(*host, scene, &snapshot);
        EXPECT_EQ(snapshot.video.has_value(), layer);
        pictures[layer ? 0 : 1] = snapshot.Compose();
    }
    const view::RgbaImage& on = pictures[0];
    const view::RgbaImage& off = pictures[1];
    ASSERT_EQ(on.width, off.width);
    ASSERT_EQ(on.height, off.height);
    ASSERT_FALSE(on.rgba.empty());
    long total = 0;
    int disagree = 0;
    // Four bytes a pixel, of which the inner loop compares the three colours and leaves out alpha.
    for (std::size_t i = 0; i < on.rgba.size(); i += 4) {
        int worst = 0;
        for (std::size_t c = 0; c < 3; ++c) {
            const int diff = std::abs(on.rgba[i + c] - off.rgba[i + c]);
            total += diff;
            worst = std::max(worst, diff);
        }
        disagree += worst > 40 ? 1 : 0;
    }
    // The mean over the colour channels: 100 pixels are 400 bytes and 300 channels, so their
    // differences may add up to 600.
    EXPECT_LE(static_cast<double>(total) / static_cast<double>(on.rgba.size() / 4 * 3), 2.0);
    // The mean alone would hide a small patch that is badly wrong; this allows no pixel with a
    // channel off by more than 40.
    EXPECT_EQ(disagree, 0);
}

TEST_F(XrVideoLayerRuntimeTest, TheLayersImageIsWrittenOnlyForANewPictureOrTint) {
    std::unique_ptr<XrHost> host = Start(true);
    ASSERT_TRUE(host);
    ASSERT_TRUE(host->VideoLayer());
    view::HeadView scene = Scene(Sky());
    struct Step {
        const char* what;
        std::function<void(view::HeadView&)> change;
        // The total since the host started, not the writes of this step. The scene is carried from
        // step to step as well.
        int writes;
    };
    const std::vector<Step> steps{
        {"the first picture", [](view::HeadView&) {}, 1},
        {"the same again", [](view::HeadView&) {}, 1},
        {"turned and looked at from elsewhere",
         [](view::HeadView& s) {
             // Rotation and eye position are not part of the layer's image, so the count stays at
             // 1.
             s.surfaceRotation = Quat::Euler(0, 90, 0);
             s.eye = {1, 1, 1};
         },
         1},
        {"a fade's next tint",
         [](view::HeadView& s) {
             // The tint is part of the image, so a fade costs one write for each new tint.
             s.tint = Color{0.5f, 0.5f, 0.5f, 1.0f};
         },
         2},
        {"the video's next picture", [](view::HeadView& s) { s.surface = Sky(); }, 3},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change(scene);
        Draw(*host, scene, nullptr);
        EXPECT_EQ(host->VideoLayerWrites(), step.writes);
    }
}

TEST_F(XrVideoLayerRuntimeTest, AFrameSubmitsTheVideoFirstThenTheEyesWithAlphaAndTheirDepth) {
    std::unique_ptr<XrHost> host = Start(true);
    ASSERT_TRUE(host);
    EndFrameRecorder* recorder = nullptr;
    // Wrapped after `Start`, so the empty frames on the way to focus are not recorded. The host
    // owns the recorder, and `recorder` is good only while it does.
    host->WrapFrameCalls([&](std::unique_ptr<XrFrameCalls> runtime) {
        auto calls = std::make_unique<EndFrameRecorder>(std::move(runtime));
        recorder = calls.get();
        return calls;
    });
    view::HeadView scene = Scene(Sky());
    Draw(*host, scene, nullptr);
    using Layers = std::vector<std::pair<XrStructureType, XrCompositionLayerFlags>>;
    // The order matters, as the compositor lays later layers over earlier ones. The eyes need the
    // alpha flag, or they would cover the video.
    EXPECT_EQ(recorder->layers,
              (Layers{{XR_TYPE_COMPOSITION_LAYER_EQUIRECT2_KHR, 0},
                      {XR_TYPE_COMPOSITION_LAYER_PROJECTION, XR_COMPOSITION_LAYER_BLEND_TEXTURE_SOURCE_ALPHA_BIT}}));
    // One entry for each eye; fewer would mean that a view was submitted without its depth.
    ASSERT_EQ(recorder->depth.size(), 2u);
    for (const XrCompositionLayerDepthInfoKHR& d : recorder->depth) {
        EXPECT_EQ(d.minDepth, 0.0f);
        EXPECT_EQ(d.maxDepth, 1.0f);
        EXPECT_EQ(d.nearZ, view::VulkanHeadViewRenderer::kNearPlane);
        // The far plane is at infinity: depth 0 is the near plane and 1 is endlessly far, which
        // the compositor needs to turn depth into distance.
        EXPECT_TRUE(std::isinf(d.farZ));
        EXPECT_NE(d.subImage.swapchain, XR_NULL_HANDLE);
        EXPECT_EQ(d.subImage.imageRect.extent.width, host->Eyes()[0].width);
    }
    // Without a video picture (the start scene's sky) the eyes alone, opaque.
    scene.surface = nullptr;
    Draw(*host, scene, nullptr);
    // With no layer beneath, the eyes' layer drops the alpha flag, while its depth is still
    // submitted.
    EXPECT_EQ(recorder->layers, (Layers{{XR_TYPE_COMPOSITION_LAYER_PROJECTION, 0}}));
    EXPECT_EQ(recorder->depth.size(), 2u);
}

}  // namespace
}  // namespace obl::openxr
