// One engine frame in the steady state of a busy scene: 1,000 components
// with a per-frame Update and 1,000 routines that wait one frame at a time.
// Reports the time per frame and the heap allocations per frame, counted by
// replacing the global operator new in this program. Then what a host's
// per-frame lookup of 10 components among those 1,000 costs: a walk over
// every component with dynamic_cast against a pass over the live list.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include "bench/CountingNew.h"
#include "engine/Component.h"
#include "engine/Engine.h"
#include "engine/ManualClock.h"
#include "engine/SceneObject.h"

namespace {

obl::Routine EveryFrame(std::uint64_t& resumes) {
    for (;;) {
        co_await obl::NextFrame{};
        ++resumes;
    }
}

class Ticker final : public obl::Component {
public:
    std::uint64_t updates = 0;
    std::uint64_t resumes = 0;

protected:
    void Start() override { StartRoutine(EveryFrame(resumes)); }
    void Update() override { ++updates; }
};

void BM_EngineFrame(benchmark::State& state) {
    auto clock = std::make_unique<obl::ManualClock>();
    obl::ManualClock& time = *clock;
    obl::Engine engine(std::move(clock));
    const auto count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i) {
        engine.CreateObject("Ticker").AddComponent<Ticker>();
    }
    // Let Start run and every list reach its size.
    for (int i = 0; i < 5; ++i) {
        time.Advance(1.0 / 72.0);
        engine.Step();
    }

    const std::size_t before = g_allocations.load();
    for (auto _ : state) {
        time.Advance(1.0 / 72.0);
        engine.Step();
    }
    const std::size_t allocations = g_allocations.load() - before;
    state.counters["allocs/frame"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
    // Shows the counter is live: building the scene allocates plenty.
    state.counters["setup allocs"] = static_cast<double>(before);
    state.counters["routines"] = static_cast<double>(engine.routines().RunningCount());
}

/// What a host looks up every frame: few among many.
class Sought final : public obl::Component {
public:
    int visits = 0;
};

void BM_FindSought(benchmark::State& state) {
    auto clock = std::make_unique<obl::ManualClock>();
    obl::Engine engine(std::move(clock));
    for (int i = 0; i < 1000; ++i) {
        obl::SceneObject& o = engine.CreateObject("Ticker");
        o.AddComponent<Ticker>();
        if (i % 100 == 0) {
            o.AddComponent<Sought>();
        }
    }
    const bool live = state.range(0) == 1;
    const auto pass = [&] {
        if (live) {
            for (Sought& s : engine.Live<Sought>()) {
                ++s.visits;
            }
            return;
        }
        engine.ForEachComponent([](obl::Component& c) {
            if (auto* s = dynamic_cast<Sought*>(&c)) {
                ++s->visits;
            }
        });
    };
    pass();  // a live list is made the first time its type is asked for
    const std::size_t before = g_allocations.load();
    for (auto _ : state) {
        pass();
    }
    state.counters["allocs/pass"] = benchmark::Counter(static_cast<double>(g_allocations.load() - before) /
                                                       static_cast<double>(state.iterations()));
    state.SetLabel(live ? "Engine::Live" : "ForEachComponent + dynamic_cast");
}

}  // namespace

BENCHMARK(BM_EngineFrame)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindSought)->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);

BENCHMARK_MAIN();
