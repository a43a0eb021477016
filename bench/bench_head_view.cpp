// The head-view renderer: one picture of the 360° surface (a 3840 × 1920
// video picture) with three panels of text, images and a half-filled dwell
// ring, at 1280 × 720 and at one eye of a current headset (1832 × 1920), on
// one and on four threads; both eyes with the video picture in its YUV
// planes, as the decoder hands it over, in the software renderer on one, two
// and four threads and with Vulkan (on lavapipe its threads are
// LP_NUM_THREADS), with the Vulkan renderer's counters per frame; one eye
// on the portable path against SSE2; and what
// the main thread pays per frame for the copy the snapshot thread or the
// preview window's renderer renders from.

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include "engine/Canvas.h"
#include "engine/ColliderShape.h"
#include "engine/Engine.h"
#include "engine/Font.h"
#include "engine/Image.h"
#include "engine/ManualClock.h"
#include "engine/Material.h"
#include "engine/PixelPath.h"
#include "engine/RectTransform.h"
#include "engine/RenderTexture.h"
#include "engine/Shader.h"
#include "engine/Text.h"
#include "engine/Texture2D.h"
#include "view/HeadViewCapture.h"
#include "view/HeadViewRenderer.h"
#include "view/LiveViewWorker.h"
#include "view/SnapshotWorker.h"
#include "view/vulkan/VulkanHeadViewRenderer.h"
#include "view/vulkan/VulkanMemory.h"

namespace {

using namespace obl;

struct Scene {
    Engine engine{std::make_unique<ManualClock>()};
    std::shared_ptr<Material> material = std::make_shared<Material>(Shader::Find("Skybox/Panoramic"));
    view::HeadViewCapture capture;

    explicit Scene(int videoWidth = 3840, int videoHeight = 1920) {
        auto picture = std::make_shared<Texture2D>(videoWidth, videoHeight);
        std::vector<Color> pixels(static_cast<std::size_t>(videoWidth) * videoHeight);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            pixels[i] = Color{(i % 251) / 251.0f, (i % 241) / 241.0f, 0.5f};
        }
        picture->SetPixels(pixels);
        picture->Apply();
        material->mainTexture = picture;
        capture.surfaceMaterial = [this](Engine&) { return material; };
        for (int i = 0; i < 3; ++i) {
            Panel(Vec3{-0.9f + 0.9f * i, 1.6f, 2.0f});
        }
    }

    void Panel(Vec3 at) {
        SceneObject& object = engine.CreateObject("Panel");
        object.AddComponent<Canvas>().renderMode = Canvas::RenderMode::WorldSpace;
        RectTransform::Of(object).SetSizeDelta({800, 500});
        object.transform().localPosition = at;
        object.transform().localScale = {0.001f, 0.001f, 0.001f};
        object.AddComponent<Image>().color = Color{0, 0, 0, 0.85f};
        SceneObject& label = engine.CreateObject("Text", &object);
        RectTransform::Of(label).SetSizeDelta({700, 200});
        RectTransform::Of(label).SetAnchoredPosition({0, 100});
        Text& text = label.AddComponent<Text>();
        text.text =
            "Die Videos der Schule sind noch nicht alle auf der Brille. <b>Sollen sie jetzt geladen werden?</b>";
        text.font = Font::GetBuiltin(Font::kLegacyRuntime, Font::kArial);
        text.fontSize = 40;
        text.alignment = Text::TextAnchor::MiddleCenter;
        SceneObject& ring = engine.CreateObject("Ring", &object);
        RectTransform::Of(ring).SetSizeDelta({150, 150});
        RectTransform::Of(ring).SetAnchoredPosition({0, -120});
        Image& image = ring.AddComponent<Image>();
        image.type = Image::Type::Filled;
        image.fillAmount = 0.5f;
    }
};

// A decoded 3840 × 1920 picture in 8-bit YUV 4:2:0, limited range, BT.709,
// as the video decoder hands it on: the planes live in one store that every
// new picture shares (a new picture is a new description, as a new frame is).
struct VideoPlanes {
    static constexpr int Width = 3840;
    static constexpr int Height = 1920;
    std::shared_ptr<std::vector<std::uint8_t>> store;

    VideoPlanes() {
        const std::size_t luma = std::size_t{Width} * Height;
        store = std::make_shared<std::vector<std::uint8_t>>(luma + luma / 2);
        for (std::size_t i = 0; i < store->size(); ++i) {
            (*store)[i] = static_cast<std::uint8_t>(i < luma ? 16 + i % 219 : 128 + (i % 61) - 30);
        }
    }

    std::shared_ptr<const PlanePicture> Next() const {
        PlanePicture p;
        p.width = Width;
        p.height = Height;
        p.matrix = PlanePicture::Matrix::Bt709;
        const std::size_t luma = std::size_t{Width} * Height;
        p.planes = {PlanePicture::Plane{store->data(), Width}, PlanePicture::Plane{store->data() + luma, Width / 2},
                    PlanePicture::Plane{store->data() + luma + luma / 4, Width / 2}};
        p.owner = store;
        return std::make_shared<const PlanePicture>(std::move(p));
    }

    std::shared_ptr<const view::Pixels> Surface() const {
        auto planes = Next();
        return std::make_shared<const view::Pixels>(view::Pixels{planes->width, planes->height, {}, {}, planes});
    }
};

void BM_Render(benchmark::State& state) {
    Scene scene;
    const view::HeadView view = scene.capture.Capture(scene.engine, {0, 1.6f, 0}, Quat::Identity());
    view::HeadViewRenderer renderer(
        {static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 100.0f, static_cast<int>(state.range(2))});
    for (auto _ : state) {
        benchmark::DoNotOptimize(renderer.Render(view).rgba.data());
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
// Both tracked hands in view, as the hand model draws them: 24 bones and 5
// fingertips each, and a beam; against BM_Render's view without them.
void BM_RenderWithHands(benchmark::State& state) {
    Scene scene;
    view::HeadView view = scene.capture.Capture(scene.engine, {0, 1.6f, 0}, Quat::Identity());
    for (int side : {-1, 1}) {
        for (int i = 0; i < 29; ++i) {
            ColliderShape s;
            s.kind = i < 24 ? ColliderShape::Kind::Box : ColliderShape::Kind::Sphere;
            s.center = {0.12f * static_cast<float>(side) + 0.01f * static_cast<float>(i % 5), 1.3f + 0.004f * i, 0.45f};
            s.halfExtents = {0.007f, 0.007f, 0.02f};
            s.radius = 0.008f;
            view.solids.push_back({s, {0.86f, 0.7f, 0.6f, 1.0f}});
        }
    }
    view::HeadViewRenderer renderer(
        {static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 100.0f, static_cast<int>(state.range(2))});
    for (auto _ : state) {
        benchmark::DoNotOptimize(renderer.Render(view).rgba.data());
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderWithHands)->Args({1280, 720, 1})->Unit(benchmark::kMillisecond);

BENCHMARK(BM_Render)
    ->Args({1280, 720, 1})
    ->Args({1280, 720, 4})
    ->Args({1832, 1920, 1})
    ->Args({1832, 1920, 4})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Both eyes in the software renderer, the video picture in its planes: with
// `newPicture` every frame brings a new one, which the renderer converts on
// its own thread once for both eyes.
void SoftwareTwoEyes(benchmark::State& state, bool newPicture) {
    Scene scene;
    const VideoPlanes video;
    view::HeadView view = scene.capture.Capture(scene.engine, {0, 1.6f, 0}, Quat::Identity());
    view.surface = video.Surface();
    view::HeadViewRenderer renderer(
        {static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 100.0f, static_cast<int>(state.range(2))});
    benchmark::DoNotOptimize(renderer.Render(view).rgba.data());
    for (auto _ : state) {
        if (newPicture) {
            view.surface = video.Surface();
        }
        for (int eye = 0; eye < 2; ++eye) {
            benchmark::DoNotOptimize(renderer.Render(view).rgba.data());
        }
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(SoftwareTwoEyes, SamePicture, false)
    ->ArgsProduct({{1280}, {720}, {1, 2, 4}})
    ->ArgsProduct({{1832}, {1920}, {1, 2, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(SoftwareTwoEyes, NewPicture, true)
    ->ArgsProduct({{1280}, {720}, {1, 2, 4}})
    ->ArgsProduct({{1832}, {1920}, {1, 2, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One eye of a current headset on one thread, the portable path (what an ARM
// headset runs) against SSE2 in the same run; with `newPicture` (the second
// argument) the eye also converts a new video picture from its planes.
void SoftwareEyeByPath(benchmark::State& state) {
    Scene scene;
    const VideoPlanes video;
    view::HeadView view = scene.capture.Capture(scene.engine, {0, 1.6f, 0}, Quat::Identity());
    view.surface = video.Surface();
    const PixelPath path = state.range(1) == 0 ? PixelPath::Portable : PixelPath::Simd;
    if (!HasPixelPath(path)) {
        state.SkipWithError("no vector path in this build");
        return;
    }
    view::HeadViewRenderer renderer({1832, 1920, 100.0f, 1, path});
    benchmark::DoNotOptimize(renderer.Render(view).rgba.data());
    for (auto _ : state) {
        if (state.range(0) != 0) {
            view.surface = video.Surface();
        }
        benchmark::DoNotOptimize(renderer.Render(view).rgba.data());
    }
}
BENCHMARK(SoftwareEyeByPath)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"newPicture", "sse2"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Both eyes into images of their own, as an OpenXR host hands them over;
// each iteration waits for the GPU, so the time is the frame's. With
// `newPicture` the video has advanced: its planes go up once for both eyes.
void VulkanTwoEyes(benchmark::State& state, bool newPicture) {
    auto created = view::VulkanContext::Create({});
    if (!created.context) {
        state.SkipWithError(created.error.c_str());
        return;
    }
    view::VulkanContext& ctx = *created.context;
    Scene scene;
    view::HeadView view = scene.capture.Capture(scene.engine, {0, 1.6f, 0}, Quat::Identity());
    const VkExtent2D extent{static_cast<std::uint32_t>(state.range(0)), static_cast<std::uint32_t>(state.range(1))};
    const view::Fov fov = view::Fov::Symmetric(state.range(0), state.range(1), 100.0f);
    const std::array<view::EyeView, 2> eyes = {view::EyeView{{-0.032f, 1.6f, 0}, Quat::Identity(), fov},
                                               view::EyeView{{0.032f, 1.6f, 0}, Quat::Identity(), fov}};
    std::array<std::optional<view::DeviceImage>, 2> images;
    std::array<view::VulkanTarget, 2> targets{};
    for (std::size_t i = 0; i < 2; ++i) {
        auto image = view::MakeImage(ctx, extent, VK_FORMAT_R8G8B8A8_SRGB, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT);
        if (image) {
            images[i] = std::move(*image);
        }
        targets[i] = {images[i]->image.get(), VK_FORMAT_R8G8B8A8_SRGB, extent, 0, VK_IMAGE_LAYOUT_UNDEFINED};
    }
    view::VulkanHeadViewRenderer renderer(ctx, static_cast<VkSampleCountFlagBits>(state.range(2)));
    const VideoPlanes video;
    view.surface = video.Surface();
    renderer.Render(view, eyes, targets);
    renderer.Finish();
    view::VulkanFrameCounters sum;
    for (auto _ : state) {
        if (newPicture) {
            view.surface = video.Surface();
        }
        renderer.Render(view, eyes, targets);
        renderer.Finish();
        const view::VulkanFrameCounters& c = renderer.counters();
        sum.bytesUploaded += c.bytesUploaded;
        sum.renderPasses += c.renderPasses;
        sum.drawCalls += c.drawCalls;
        sum.pipelineSwitches += c.pipelineSwitches;
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["uploadMB"] = static_cast<double>(sum.bytesUploaded) / n / 1e6;
    state.counters["passes"] = sum.renderPasses / n;
    state.counters["draws"] = sum.drawCalls / n;
    state.counters["switches"] = sum.pipelineSwitches / n;
    state.counters["fps"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
}
// The last argument: samples per pixel, one (no edge smoothing) or four.
BENCHMARK_CAPTURE(VulkanTwoEyes, SamePicture, false)
    ->ArgsProduct({{1280}, {720}, {1, 4}})
    ->ArgsProduct({{1832}, {1920}, {1, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(VulkanTwoEyes, NewPicture, true)
    ->ArgsProduct({{1280}, {720}, {1, 4}})
    ->ArgsProduct({{1832}, {1920}, {1, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// What a frame's snapshot costs the main thread: the copy of the scene
// (the 3840 × 1920 video picture included when it changed, as a video's does).
void BM_CaptureChangedPicture(benchmark::State& state) {
    Scene scene;
    auto* picture = dynamic_cast<Texture2D*>(scene.material->mainTexture.get());
    for (auto _ : state) {
        picture->Apply();
        benchmark::DoNotOptimize(scene.capture.Capture(scene.engine, {0, 1.6f, 0}, Quat::Identity()));
    }
}
BENCHMARK(BM_CaptureChangedPicture)->Unit(benchmark::kMillisecond);

void BM_CaptureUnchangedPicture(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) {
        benchmark::DoNotOptimize(scene.capture.Capture(scene.engine, {0, 1.6f, 0}, Quat::Identity()));
    }
}
BENCHMARK(BM_CaptureUnchangedPicture)->Unit(benchmark::kMicrosecond);

void BM_FrameWithoutSnapshots(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) {
        scene.engine.Step();
    }
}
BENCHMARK(BM_FrameWithoutSnapshots)->Unit(benchmark::kMicrosecond);

// Frames paced at 72 per second while a 3840 × 1920 video picture arrives in
// the surface's render texture every frame (in its planes, handed over as the
// video backend does; the decoder's side of it is not timed), timing only the main
// thread's share: the engine's step plus, when asked for, what `obl run`
// does at the end of the frame for pictures of every frame (a snapshot
// whenever the snapshot thread is idle, or the preview window's copy
// whenever the renderer waits for none, and its newest picture).
enum class Pictures { None, Snapshots, LiveView, LiveViewVulkan };

void PacedFrames(benchmark::State& state, Pictures pictures) {
    Scene scene;
    auto video = std::make_shared<RenderTexture>(3840, 1920);
    scene.material->mainTexture = video;
    const VideoPlanes decoded;
    const view::HeadViewRenderer::Options options{1280, 720, 100.0f, 2};
    std::optional<view::SnapshotWorker> snapshots;
    std::optional<view::LiveViewWorker> live;
    if (pictures == Pictures::Snapshots) {
        snapshots.emplace(options);
    } else if (pictures == Pictures::LiveView) {
        live.emplace(options);
    } else if (pictures == Pictures::LiveViewVulkan) {
        live.emplace(view::PictureRendererChoice{view::RendererKind::kVulkan, options});
    }
    const std::string path = (std::filesystem::temp_directory_path() / "bench-head-view.png").string();
    view::RgbaImage shown;
    // The texture's first picture comes outside the measurement.
    video->SetPlanes(decoded.Next());
    using Clock = std::chrono::steady_clock;
    auto slot = Clock::now();
    for (auto _ : state) {
        auto next = decoded.Next();
        const auto start = Clock::now();
        video->SetPlanes(std::move(next));
        scene.engine.Step();
        if (snapshots && snapshots->Idle()) {
            snapshots->Submit(scene.capture.Capture(scene.engine, {0, 1.6f, 0}, Quat::Identity()), path, true);
        }
        if (live) {
            if (!live->Waiting()) {
                live->Submit(scene.capture.Capture(scene.engine, {0, 1.6f, 0}, Quat::Identity()));
            }
            benchmark::DoNotOptimize(live->TakeFinished(shown));
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        slot += std::chrono::microseconds(13889);
        std::this_thread::sleep_until(slot);
    }
    std::filesystem::remove(path);
}
BENCHMARK_CAPTURE(PacedFrames, NoPictures, Pictures::None)
    ->Iterations(216)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PacedFrames, SnapshotsEveryFrame, Pictures::Snapshots)
    ->Iterations(216)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PacedFrames, LiveView, Pictures::LiveView)
    ->Iterations(216)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PacedFrames, LiveViewVulkan, Pictures::LiveViewVulkan)
    ->Iterations(216)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
