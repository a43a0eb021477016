// The start scene idling as `obl run` runs it: both experiences complete on
// the machine and no server (so nothing to load and no question), the
// selection shown, the user looking straight ahead between the buttons.
// One iteration is one frame of the host's loop: the simulated headset's
// pose and gaze ray, Engine::Step, the terminal view. Reports the main
// thread's time per frame, the share of one core at 72 frames per second
// and the heap allocations per frame (counted by this program's own global
// operator new).

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "bench/CountingNew.h"
#include "content/LocalManifest.h"
#include "content/VideoDownloader.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/ManualClock.h"
#include "engine/SceneObject.h"
#include "hosts/common/SimulatedHeadset.h"
#include "hosts/common/TerminalView.h"
#include "scenes/BuildScenes.h"
#include "school/SchoolExperience.h"

namespace {

namespace fs = std::filesystem;

constexpr double kFrame = 1.0 / 72.0;

/// A complete local stock of `count` small files for `experience`.
void Stock(const fs::path& data, const std::string& experience, int count) {
    const fs::path folder = data / "Videos" / experience;
    fs::create_directories(folder);
    obl::LocalManifest manifest;
    for (int slot = 1; slot <= count; ++slot) {
        const std::string name = experience + "-" + std::to_string(slot) + ".mp4";
        std::ofstream(folder / name) << "video";
        manifest.Set(slot, std::string(64, '0'), name);
    }
    const auto saved = manifest.Save((folder / std::string(obl::VideoDownloader::MerkdateiName)).string());
    if (!saved) {
        throw std::runtime_error("the local manifest could not be saved: " + saved.error());
    }
}

void BM_StartSceneIdle(benchmark::State& state) {
    const fs::path data = fs::temp_directory_path() / ("obl-bench-start-" + std::to_string(::getpid()));
    Stock(data, "oefen", 5);
    Stock(data, "schule", obl::SchoolExperience::AnzahlVideos);
    obl::Log::SetStderrEnabled(false);

    auto clock = std::make_unique<obl::ManualClock>();
    obl::ManualClock& time = *clock;
    std::ostringstream screen;
    {
        obl::app::SimulatedHeadset headset;
        obl::Engine engine(std::move(clock));
        engine.persistentDataPath = data.string();
        obl::scenes::AddBuildScenes(engine, [](obl::Engine& e) {
            e.ForEachComponent([](obl::Component& c) {
                if (auto* d = dynamic_cast<obl::VideoDownloader*>(&c)) {
                    d->baseUrl = "http://127.0.0.1:1";  // nobody there: the local stock decides
                }
            });
        });
        obl::app::TerminalView view(screen);
        auto frame = [&] {
            headset.Apply(engine);
            time.Advance(kFrame);
            engine.Step();
            view.Observe(engine);
        };
        engine.LoadSceneImmediately(0);
        obl::SceneObject* auswahl = engine.FindObject("AuswahlWurzel");
        // The refused manifest request comes back on curl's thread in real time.
        for (int i = 0; i < 2000 && !auswahl->activeInHierarchy(); ++i) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (!auswahl->activeInHierarchy()) {
            state.SkipWithError("the selection did not appear");
            return;
        }
        // Past the version overlay and the selection's placement.
        for (int i = 0; i < 144; ++i) {
            frame();
        }

        const std::size_t before = g_allocations.load();
        const auto begin = std::chrono::steady_clock::now();
        for (auto _ : state) {
            frame();
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        const std::size_t allocations = g_allocations.load() - before;
        state.counters["allocs/frame"] =
            benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
        // Time per frame × 72 frames per second, in per cent of one core.
        state.counters["% of a core at 72 fps"] = seconds / static_cast<double>(state.iterations()) * 72.0 * 100.0;
        state.counters["setup allocs"] = static_cast<double>(before);
    }
    fs::remove_all(data);
}

}  // namespace

BENCHMARK(BM_StartSceneIdle)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
