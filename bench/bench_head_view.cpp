// The head-view renderer: one picture of the 360° surface (a 3840 × 1920
// video picture) with three panels of text, images and a half-filled dwell
// ring, at 1280 × 720 and at one eye of a current headset (1832 × 1920), on
// one and on four threads; and what the main thread pays per frame for the
// copy the snapshot thread renders from.

#include <benchmark/benchmark.h>

#include <memory>

#include "app/render/HeadViewCapture.h"
#include "app/render/HeadViewRenderer.h"
#include "engine/Canvas.h"
#include "engine/Engine.h"
#include "engine/Font.h"
#include "engine/Image.h"
#include "engine/ManualClock.h"
#include "engine/Material.h"
#include "engine/RectTransform.h"
#include "engine/Shader.h"
#include "engine/Text.h"
#include "engine/Texture2D.h"

namespace {

using namespace obl;

struct Scene {
    Engine engine{std::make_unique<ManualClock>()};
    std::shared_ptr<Material> material = std::make_shared<Material>(Shader::Find("Skybox/Panoramic"));
    render::HeadViewCapture capture;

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

void BM_Render(benchmark::State& state) {
    Scene scene;
    const render::HeadView view = scene.capture.Capture(scene.engine, {0, 1.6f, 0}, Quat::Identity());
    render::HeadViewRenderer renderer(
        {static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 100.0f, static_cast<int>(state.range(2))});
    for (auto _ : state) {
        benchmark::DoNotOptimize(renderer.Render(view).rgba.data());
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Render)
    ->Args({1280, 720, 1})
    ->Args({1280, 720, 4})
    ->Args({1832, 1920, 1})
    ->Args({1832, 1920, 4})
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

}  // namespace

BENCHMARK_MAIN();
