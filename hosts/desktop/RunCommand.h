#pragma once
// `obl run`: the whole app from the start scene on the real engine with a
// real clock, the real HTTP client and a simulated headset, optionally
// driven by a scenario. The visible UI texts go to `out` (TerminalView),
// the log to stderr; usage errors and a failing scenario step to `err`.

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "hosts/common/Scenario.h"
#include "hosts/desktop/CommandLine.h"
#include "scenes/SettingsRegistry.h"

namespace obl {
class Engine;
}  // namespace obl

namespace obl::openxr {
class RemoteClient;
class XrHost;
class XrRunLoop;
}  // namespace obl::openxr

namespace obl::app {

class HeadViewWindow;
class LogRecord;
class ScenarioRunner;
class StopSignal;
class TerminalView;

class RunCommand {
public:
    /// Exit codes.
    static constexpr int Done = 0;
    static constexpr int StepFailed = 1;
    static constexpr int UsageError = 2;
    // A scenario cut short by a stop signal: ScenarioRunner::InterruptedBase
    // + the signal.

    RunCommand(RunOptions options, std::string apiToken, std::ostream& out, std::ostream& err);

    /// Runs until the scenario ends, or without one until interrupted;
    /// returns the exit code.
    int Run();

private:
    /// Reads the --set overrides and the scenario; false after a usage error.
    bool Prepare();
    /// Whether the scenario asks for pictures of the head view.
    bool TakesSnapshots() const;
    /// After a scene's build, before it wakes: the connection settings of
    /// every downloader, then the overrides.
    void Configure(Engine& engine);
    /// The engine with the scenes, until the scenario ends or a stop; the
    /// scenario's exit code, none without a scenario. With `xrHost`, in the
    /// OpenXR runtime (`remote`: the scripted user's line to it, or none).
    std::optional<int> RunScenes(const std::string& dataDir, const StopSignal& stop, const LogRecord& log,
                                 HeadViewWindow* window, openxr::XrHost* xrHost,
                                 std::unique_ptr<openxr::RemoteClient> remote);
    /// The frames as the runtime paces them, then the scenario's end.
    std::optional<int> RunInRuntime(openxr::XrRunLoop& loop, Engine& engine, const StopSignal& stop,
                                    ScenarioRunner* runner, TerminalView& view);

    RunOptions _options;
    std::string _apiToken;
    std::ostream& _out;
    std::ostream& _err;
    std::vector<scenes::SettingsRegistry::Override> _overrides;
    std::optional<Scenario> _scenario;
    bool _sceneBuilt = false;
};

}  // namespace obl::app
