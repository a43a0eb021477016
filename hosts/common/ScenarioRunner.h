#pragma once
// Plays a scenario against the running app, one frame at a time: before
// each frame the host calls Tick, which runs every step that can run now
// and stops at a wait that has not come true yet. A step that fails ends
// the scenario with "scenario:LINE: what was expected and what was seen" on
// the error stream. Main thread only.

#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "engine/Math.h"
#include "hosts/common/Scenario.h"

namespace obl {
class Engine;
}  // namespace obl

namespace obl::app {

class LogRecord;
class SimulatedHeadset;

class ScenarioRunner {
public:
    /// A scenario cut short by a stop signal exits with this + the signal's
    /// number (130 for Ctrl-C, 143 for SIGTERM), as a shell reports it.
    static constexpr int InterruptedBase = 128;

    ScenarioRunner(Scenario scenario, SimulatedHeadset& headset, const LogRecord& log, std::ostream& err);

    /// Takes the picture of a snapshot step (the file name as written);
    /// without one, snapshot steps only hold.
    std::function<void(const std::string&)> snapshot;
    /// An OpenXR run: the head, hand and controller steps reach the scene
    /// through the runtime; a step the runtime cannot carry fails.
    bool throughRuntime = false;

    /// Runs the steps that can run now; false once the scenario has ended.
    bool Tick(Engine& engine);
    /// 0 when the last step held (or a quit step came), 1 when a step
    /// failed, 128 + the signal when one cut it short; absent while the
    /// scenario runs.
    std::optional<int> ExitCode() const { return _exit; }
    /// A stop signal ends a scenario that still runs with
    /// "scenario:LINE: stopped by SIGTERM at step NAME"; one that has ended
    /// keeps its exit code.
    void Interrupt(int signal, std::string_view signalName);

private:
    enum class Outcome { Held, Waiting, Failed };

    Outcome Run(const ScenarioStep& step, Engine& engine, double waited);
    Outcome Wait(bool held, const ScenarioStep& step, double waited, const std::string& whatWasSeen);
    Outcome Expect(bool held, const std::string& whatWasSeen);
    Outcome Act(const ScenarioStep& step, Engine& engine);
    bool Fail(const ScenarioStep& step);
    // The hand's steps (grab, throw, press).
    Outcome Grab(const ScenarioStep& step, Engine& engine);
    Outcome Throw(const ScenarioStep& step, Engine& engine);
    Outcome Press(const ScenarioStep& step, Engine& engine);
    /// Where the hand that carries is and whether it holds, for a PICO user.
    void HandAt(Vec3 position, bool holding);

    Scenario _scenario;
    SimulatedHeadset& _headset;
    const LogRecord& _log;
    std::ostream& _err;
    std::size_t _next = 0;
    std::optional<double> _stepBegan;
    std::size_t _logAtStepBegin = 0;
    std::string _why;
    std::optional<int> _exit;
    /// The carry of the grab step under way: where it began, frames moved
    /// and frames it takes.
    struct Carry {
        Vec3 from;
        int frame = 0;
        int frames = 0;
    };
    std::optional<Carry> _carry;
};

}  // namespace obl::app
