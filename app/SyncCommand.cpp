/*
 * Downloads an experience's videos from the command line by running the engine with a scene that
 * holds just a VideoDownloader. Run settles the data folder, builds that scene and starts the
 * downloader's routine; the engine then loops until the routine has ended. On the way the render
 * hook feeds the terminal display and, if asked for, the frame statistics. The routine's callback
 * leaves its verdict in a local variable, from which the closing message and the exit code follow.
 */
#include "app/SyncCommand.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "app/FrameStats.h"
#include "app/TerminalDisplay.h"
#include "content/VideoDownloader.h"
#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "engine/SteadyClock.h"
#include "engine/Text.h"

namespace obl::app {

namespace fs = std::filesystem;

SyncCommand::SyncCommand(SyncOptions options, std::string apiToken, std::ostream& out, std::ostream& err)
    : _options(std::move(options)), _apiToken(std::move(apiToken)), _out(out), _err(err) {}

// With xdgDataHome "/data" the result is "/data/obl"; a relative or missing value falls through to
// home, where "/home/u" gives "/home/u/.local/share/obl". An empty home counts as missing.
std::optional<std::string> SyncCommand::DefaultDataDir(const char* xdgDataHome, const char* home) {
    // The XDG rule: a relative XDG_DATA_HOME is invalid and to be ignored.
    if (xdgDataHome && fs::path(xdgDataHome).is_absolute()) {
        return (fs::path(xdgDataHome) / "obl").string();
    }
    if (home && *home) {
        return (fs::path(home) / ".local" / "share" / "obl").string();
    }
    return std::nullopt;
}

namespace {

/// What the run is doing this frame, as the panel tells it.
std::string Phase(const VideoDownloader& downloader) {
    const Text* status = downloader.StatusText();
    // "Prüfe Videostand..." shares the prefix but counts as transferring, as does a missing status
    // text. The comparison depends on the downloader's exact wording.
    const bool verifying = status && status->text.starts_with("Prüfe ") && status->text != "Prüfe Videostand...";
    return verifying ? "verifying" : "transferring";
}

}  // namespace

int SyncCommand::Run() {
    const auto dataDir =
        _options.dataDir ? _options.dataDir : DefaultDataDir(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
    if (!dataDir) {
        _err << "obl sync: no --data-dir given and neither XDG_DATA_HOME nor HOME is set\n";
        return UsageError;
    }
    std::error_code ec;
    // With the error_code overload a failure comes back in ec instead of being thrown; a folder
    // that already exists is no error.
    fs::create_directories(*dataDir, ec);
    if (ec) {
        _err << "obl sync: cannot create the data folder '" << *dataDir << "': " << ec.message() << "\n";
        return UsageError;
    }

    Engine engine(std::make_unique<SteadyClock>());
    engine.persistentDataPath = *dataDir;
    // Filled in by the scene's build function when the scene is loaded below, so it must not be
    // used before that.
    VideoDownloader* downloader = nullptr;
    engine.AddSceneToBuild({"Sync", "", [&](Engine& e) {
                                downloader = &e.CreateObject("VideoDownloader").AddComponent<VideoDownloader>();
                                downloader->baseUrl = _options.baseUrl;
                                downloader->apiToken = _apiToken;
                                if (_options.maxRetries) {
                                    downloader->maxRetries = *_options.maxRetries;
                                }
                                if (_options.idleTimeoutSeconds) {
                                    downloader->idleTimeoutSeconds = *_options.idleTimeoutSeconds;
                                }
                                if (_options.caFile) {
                                    downloader->caFile = *_options.caFile;
                                }
                            }});
    engine.LoadSceneImmediately(0);

    TerminalDisplay display(_out);
    FrameStats stats;
    std::chrono::steady_clock::time_point frameBegin;
    engine.renderHook = [&](Engine& e) {
        if (_options.frameStats && downloader->IsDownloading()) {
            stats.Add(Phase(*downloader),
                      std::chrono::duration<double>(std::chrono::steady_clock::now() - frameBegin).count());
        }
        display.Observe(*downloader, e.time().realtimeSinceStartup);
    };

    std::optional<bool> verdict;
    RoutineHandle run = downloader->StartRoutine(
        downloader->EnsureVideosExist(_options.experience, [&verdict](bool alleDa) { verdict = alleDa; }));
    display.Observe(*downloader, engine.time().realtimeSinceStartup);
    engine.Run([&] {
        // Start mark for the sample the render hook takes, so the time measured runs from this
        // callback to the hook.
        frameBegin = std::chrono::steady_clock::now();
        return run.IsRunning();
    });
    display.Observe(*downloader, engine.time().realtimeSinceStartup);
    display.Flush();

    if (_options.frameStats) {
        _err << stats.Report() << std::flush;
    }

    // The verdict stays empty if the routine ends without calling back, and that counts as
    // incomplete.
    const bool complete = verdict.value_or(false);
    _out << (complete ? "obl sync: '" + _options.experience + "' is complete\n"
                      : "obl sync: '" + _options.experience + "' is incomplete\n")
         << std::flush;
    return complete ? Complete : Incomplete;
}

}  // namespace obl::app
