// The audio thread's deadlines while a video decodes: the host's frame loop
// (72 fps, steady clock) plays FILE looped into a render texture of its own
// size with its sound routed through an audio source, seven more sources
// play looped clips and the ambisonic fold-down filters the mix; the mixer
// renders 10 ms blocks on its "Audio" thread into a sink paced like a device
// (one block queued ahead). Reports the blocks, how many the sink found late
// (the output had run dry) and the longest time from a block's start to the
// sink, over SECONDS of real time.
//
//   bench_audio_deadline FILE SECONDS [--benchmark_* flags]
//
// bench/audio/bench_audio_deadline.sh makes a 4K clip and runs it.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "device/AmbisonicStereoFaltung.h"
#include "engine/AudioClip.h"
#include "engine/AudioMixer.h"
#include "engine/AudioSource.h"
#include "engine/Engine.h"
#include "engine/NullAudioSink.h"
#include "engine/RenderTexture.h"
#include "engine/SceneObject.h"
#include "engine/SteadyClock.h"
#include "engine/VideoPlayer.h"
#include "media/video/FfmpegVideoBackend.h"
#include "scenes/SceneParts.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
    obl::AudioMixer::Timing timing;
    // Pictures shown: changes of the shown picture's index.
    std::uint64_t pictures = 0;
    std::uint64_t underruns = 0;
    std::uint64_t dropped = 0;
    bool ok = false;
};

std::shared_ptr<obl::AudioClip> LoopClip(int index) {
    auto clip = obl::AudioClip::Create("Quelle", 48000, 2, index % 2 == 0 ? 48000 : 44100, false);
    std::vector<float> data(48000 * 2);
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<float>((i * static_cast<std::size_t>(index + 3)) % 89) / 89.0f - 0.5f;
    }
    clip->SetData(data, 0);
    return clip;
}

Run PlayFor(const std::string& path, double seconds) {
    Run run;
    obl::media::FfmpegVideoBackend::InstallAsDefault();
    {
        obl::AudioMixer mixer(std::make_unique<obl::NullAudioSink>(),
                              {.sampleRate = 48000, .channels = 2, .blockFrames = 480});
        obl::Engine engine(std::make_unique<obl::SteadyClock>());
        obl::SceneObject& video = engine.CreateObject("VideoPlayer");
        auto& player = video.AddComponent<obl::VideoPlayer>();
        player.source = obl::VideoSource::Url;
        player.url = path;
        player.isLooping = true;
        player.playOnAwake = false;
        obl::AudioSource& ton = obl::scenes::AddVideoAudioSource(player);
        // Folds without its report: the seven clips would make it warn first.
        video.AddComponent<obl::AmbisonicStereoFaltung>().messwerteProtokollieren = false;
        for (int i = 0; i < 7; ++i) {
            auto& source = engine.CreateObject("Quelle").AddComponent<obl::AudioSource>();
            source.clip = LoopClip(i);
            source.loop = true;
            source.volume = 0.1f;
            source.Play();
        }
        if (!mixer.Start()) {
            return run;
        }
        player.Play();
        const auto end =
            Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        bool sized = false;
        std::int64_t shown = -1;
        engine.Run([&] {
            // The picture goes into a texture of the video's own size, as the scenes' 360° surface.
            if (!sized && player.isPrepared()) {
                if (auto* backend = dynamic_cast<obl::media::FfmpegVideoBackend*>(player.backend())) {
                    player.targetTexture =
                        std::make_shared<obl::RenderTexture>(backend->videoWidth(), backend->videoHeight());
                    sized = true;
                }
            }
            if (player.frame() != shown) {
                shown = player.frame();
                ++run.pictures;
            }
            return Clock::now() < end;
        });
        mixer.Stop();
        run.timing = mixer.timing();
        run.underruns = ton.stream().underruns();
        run.dropped = ton.stream().framesDropped();
        run.ok = sized && player.isPlaying();
    }
    obl::VideoPlayer::SetDefaultBackendFactory({});
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FILE SECONDS [--benchmark_* flags]\n", argv[0]);
        return 2;
    }
    const std::string path = argv[1];
    const double seconds = std::stod(argv[2]);
    benchmark::RegisterBenchmark("AudioDeadlinesBesideAVideo",
                                 [path, seconds](benchmark::State& state) {
                                     Run run;
                                     for (auto _ : state) {
                                         run = PlayFor(path, seconds);
                                     }
                                     if (!run.ok) {
                                         state.SkipWithError("the video did not play");
                                         return;
                                     }
                                     state.counters["blocks"] = static_cast<double>(run.timing.blocks);
                                     state.counters["late_blocks"] = static_cast<double>(run.timing.lateBlocks);
                                     state.counters["worst_to_sink_ms"] =
                                         std::chrono::duration<double, std::milli>(run.timing.worstToSink).count();
                                     state.counters["video_pictures"] = static_cast<double>(run.pictures);
                                     state.counters["video_sound_underruns"] = static_cast<double>(run.underruns);
                                     state.counters["video_sound_dropped"] = static_cast<double>(run.dropped);
                                 })
        ->Iterations(1)
        ->Unit(benchmark::kSecond)
        ->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
