#pragma once
// An engine on a manual clock, stepped by hand: the base of every test that
// runs components or routines.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "engine/Engine.h"
#include "engine/ManualClock.h"

namespace obl::test {

/// The frame of the tests that count a component's waits in frames: 1/64 s
/// adds up without rounding, so a 2 s wait ends after exactly 128 frames,
/// never one early or late. EngineHarness steps 1/60 s, a headset's rate,
/// unless a test passes this one.
inline constexpr double kExactFrame = 1.0 / 64.0;

class EngineHarness {
public:
    EngineHarness() {
        auto clock = std::make_unique<ManualClock>();
        _clock = clock.get();
        _engine = std::make_unique<Engine>(std::move(clock));
    }

    Engine& engine() { return *_engine; }
    ManualClock& clock() { return *_clock; }

    /// Advances the clock by `dt` seconds and runs one frame.
    void Step(double dt = 1.0 / 60.0) {
        _clock->Advance(dt);
        _engine->Step();
    }
    /// Runs frames of `dt` until `seconds` of real time have passed.
    void RunFor(double seconds, double dt = 1.0 / 60.0) {
        const double end = _clock->Now() + seconds;
        while (_clock->Now() + 1e-9 < end) {
            Step(dt);
        }
    }
    /// Runs frames until `done` holds or `maxFrames` have run; returns `done()`.
    bool RunUntil(const std::function<bool()>& done, int maxFrames = 100000, double dt = 1.0 / 60.0) {
        for (int i = 0; i < maxFrames && !done(); ++i) {
            Step(dt);
        }
        return done();
    }

private:
    ManualClock* _clock = nullptr;
    std::unique_ptr<Engine> _engine;
};

/// GoogleTest fixture around EngineHarness.
class EngineTest : public ::testing::Test, public EngineHarness {};

}  // namespace obl::test
