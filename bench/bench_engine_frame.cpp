// One engine frame in the steady state of a busy scene: 1,000 components
// with a per-frame Update and 1,000 routines that wait one frame at a time.
// Reports the time per frame and the heap allocations per frame, counted by
// replacing the global operator new in this program.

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

}  // namespace

BENCHMARK(BM_EngineFrame)->Arg(1000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
