// Decoding speed of the host's video backend: plays a file from start to end
// showing every picture (decoded on the decoder thread, converted to RGBA and
// copied into a render texture of the video's size on this thread), as fast
// as the decoder delivers. Reports pictures per second and this thread's
// work per picture and its longest single call (Advance plus the texture copy).
//
//   bench_video_decode FILE THREADS... [--benchmark_* flags]
//
// bench/video/bench_video.sh makes the clips and compares the figures with
// the `ffmpeg` program on the same files.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "engine/RenderTexture.h"
#include "media/video/FfmpegVideoBackend.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Run {
    double seconds = 0.0;
    std::uint64_t pictures = 0;
    double mainPerPictureMs = 0.0;
    double mainMaxMs = 0.0;
    bool ok = false;
};

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool WaitPrepared(obl::media::FfmpegVideoBackend& backend) {
    for (int i = 0; i < 100000; ++i) {
        const auto events = backend.Advance(0.0);
        if (events.error) {
            std::fprintf(stderr, "error: %s\n", events.error->c_str());
            return false;
        }
        if (events.prepareCompleted) {
            return true;
        }
        std::this_thread::sleep_for(100us);
    }
    return false;
}

Run PlayEveryPicture(const std::string& path, int threads) {
    Run run;
    obl::media::FfmpegVideoBackend backend({.decoderThreads = threads});
    const auto start = Clock::now();
    backend.Prepare(path);
    if (!WaitPrepared(backend)) {
        return run;
    }
    obl::RenderTexture texture(backend.videoWidth(), backend.videoHeight());
    backend.CopyFrameTo(texture);
    const double step = 1.0 / backend.frameRate();
    const auto count = static_cast<std::int64_t>(backend.frameCount());
    backend.Play();
    double mainTotal = 0.0;
    // This thread's work: every Advance and copy, timed one by one; waiting
    // for the decoder is not work.
    const auto work = [&](double seconds) {
        const auto callStart = Clock::now();
        backend.Advance(seconds);
        backend.CopyFrameTo(texture);
        const double ms = MillisecondsSince(callStart);
        mainTotal += ms;
        run.mainMaxMs = std::max(run.mainMaxMs, ms);
    };
    for (std::int64_t picture = 1; picture < count; ++picture) {
        work(step);
        while (backend.frame() < picture && backend.isPrepared()) {
            std::this_thread::sleep_for(200us);
            work(0.0);
        }
    }
    run.seconds = MillisecondsSince(start) / 1000.0;
    run.pictures = static_cast<std::uint64_t>(count);
    run.mainPerPictureMs = count > 1 ? mainTotal / static_cast<double>(count - 1) : 0.0;
    run.ok = backend.isPrepared() && backend.frame() == count - 1;
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FILE THREADS... [--benchmark_* flags]\n", argv[0]);
        return 2;
    }
    const std::string path = argv[1];
    for (int i = 2; i < argc; ++i) {
        const int threads = std::stoi(argv[i]);
        benchmark::RegisterBenchmark(("PlayEveryPicture/threads:" + std::to_string(threads)).c_str(),
                                     [path, threads](benchmark::State& state) {
                                         Run run;
                                         for (auto _ : state) {
                                             run = PlayEveryPicture(path, threads);
                                         }
                                         if (!run.ok) {
                                             state.SkipWithError("the video did not play to its last picture");
                                             return;
                                         }
                                         state.counters["fps"] = static_cast<double>(run.pictures) / run.seconds;
                                         state.counters["main_ms_per_picture"] = run.mainPerPictureMs;
                                         state.counters["main_ms_max"] = run.mainMaxMs;
                                     })
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
