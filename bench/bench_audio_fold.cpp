// The audio thread's work per 10 ms block (480 frames at 48 kHz, stereo):
// eight playing looped clips mixed, then the ambisonic fold-down over the
// mix, rendered through the engine's mixer into a sink that drops the block
// at once (no device pacing, so the figure is the CPU cost alone). Then the
// same with two of the eight playing a video's sound through their streams
// (each fed one block per iteration, the main thread's share, on the same
// thread). Also the fold-down on its own over one block.

#include <benchmark/benchmark.h>

#include <memory>
#include <span>
#include <vector>

#include "device/AmbisonicStereoFaltung.h"
#include "engine/AudioClip.h"
#include "engine/AudioMixer.h"
#include "engine/AudioSource.h"
#include "engine/Engine.h"
#include "engine/ManualClock.h"
#include "engine/SceneObject.h"

namespace {

class DropSink final : public obl::AudioSink {
public:
    void Write(std::span<const float> block, int, int) override { benchmark::DoNotOptimize(block.data()); }
};

std::shared_ptr<obl::AudioClip> StereoClip(int frames, int rate) {
    auto clip = obl::AudioClip::Create("Quelle", frames, 2, rate, false);
    std::vector<float> data(static_cast<std::size_t>(frames) * 2);
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<float>(i % 97) / 97.0f - 0.5f;
    }
    clip->SetData(data, 0);
    return clip;
}

void BM_MixAndFoldBlock(benchmark::State& state) {
    obl::Engine engine(std::make_unique<obl::ManualClock>());
    obl::AudioMixer mixer(std::make_unique<DropSink>());
    const auto sources = static_cast<int>(state.range(0));
    for (int i = 0; i < sources; ++i) {
        auto& source = engine.CreateObject("Quelle").AddComponent<obl::AudioSource>();
        // Half at the output rate, half resampled, as video sound tracks come.
        source.clip = StereoClip(48000, i % 2 == 0 ? 48000 : 44100);
        source.loop = true;
        source.volume = 0.2f;
        source.Play();
        // The fold sits on the video's object and takes its sound, as in the school scene.
        if (i == 0) {
            source.gameObject().AddComponent<obl::AmbisonicStereoFaltung>();
        }
    }
    for (auto _ : state) {
        mixer.RenderBlock();
    }
    state.counters["blocks/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MixAndFoldBlock)->Arg(8)->Unit(benchmark::kMicrosecond);

void BM_MixAndFoldBlockWithVideoSound(benchmark::State& state) {
    obl::Engine engine(std::make_unique<obl::ManualClock>());
    obl::AudioMixer mixer(std::make_unique<DropSink>());
    const auto streams = static_cast<int>(state.range(0));
    std::vector<obl::AudioSource*> videoSources;
    for (int i = 0; i < 8; ++i) {
        auto& source = engine.CreateObject("Quelle").AddComponent<obl::AudioSource>();
        source.volume = 0.2f;
        if (i < streams) {
            videoSources.push_back(&source);
            source.gameObject().AddComponent<obl::AmbisonicStereoFaltung>();
            continue;
        }
        source.clip = StereoClip(48000, i % 2 == 0 ? 48000 : 44100);
        source.loop = true;
        source.Play();
    }
    std::vector<float> sound(960);
    for (std::size_t i = 0; i < sound.size(); ++i) {
        sound[i] = static_cast<float>(i % 61) / 61.0f - 0.5f;
    }
    // Past the first wait for enough sound.
    for (int i = 0; i < 5; ++i) {
        for (obl::AudioSource* source : videoSources) {
            source->stream().Push(sound);
        }
    }
    for (auto _ : state) {
        for (obl::AudioSource* source : videoSources) {
            source->stream().Push(sound);
        }
        mixer.RenderBlock();
    }
    state.counters["blocks/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MixAndFoldBlockWithVideoSound)->Arg(2)->Unit(benchmark::kMicrosecond);

// The component only: reaches OnAudioFilterRead as the audio bus does.
void BM_FoldOnly(benchmark::State& state) {
    obl::Engine engine(std::make_unique<obl::ManualClock>());
    auto& fold = engine.CreateObject("Ton").AddComponent<obl::AmbisonicStereoFaltung>();
    std::vector<float> block(960, 0.25f);
    for (auto _ : state) {
        fold.OnAudioFilterRead(block, 2);
        benchmark::DoNotOptimize(block.data());
    }
}
BENCHMARK(BM_FoldOnly)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
