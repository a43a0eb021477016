#include "hosts/desktop/SyncCommand.h"

#include <chrono>
#include <memory>
#include <utility>

#include "content/ServerConnection.h"
#include "content/VideoDownloader.h"
#include "engine/Engine.h"
#include "engine/FrameAlarm.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"
#include "engine/SteadyClock.h"
#include "hosts/common/TerminalDisplay.h"
#include "hosts/desktop/DataFolder.h"
#include "hosts/openxr/FrameStats.h"
#include "net/HttpClient.h"

namespace obl::app {

SyncCommand::SyncCommand(SyncOptions options, std::string apiToken, std::ostream& out, std::ostream& err)
    : _options(std::move(options)), _apiToken(std::move(apiToken)), _out(out), _err(err) {}

namespace {

/// Rings the frame alarm whenever an HTTP request is done, while it lives.
struct DoneListener {
    DoneListener() { HttpClient::SetDoneListener(&FrameAlarm::Ring); }
    ~DoneListener() { HttpClient::SetDoneListener(nullptr); }
    DoneListener(const DoneListener&) = delete;
    DoneListener& operator=(const DoneListener&) = delete;
};

/// The frame statistics' name for what the run is doing; none outside a run.
std::optional<std::string> PhaseName(VideoDownloader::SyncPhase phase) {
    switch (phase) {
        case VideoDownloader::SyncPhase::Manifest:
            return "fetching the manifest";
        case VideoDownloader::SyncPhase::Transferring:
            return "transferring";
        case VideoDownloader::SyncPhase::Verifying:
            return "verifying";
        case VideoDownloader::SyncPhase::Recording:
            return "recording";
        case VideoDownloader::SyncPhase::Idle:
        case VideoDownloader::SyncPhase::Done:
            break;
    }
    return std::nullopt;
}

}  // namespace

int SyncCommand::Run() {
    const auto dataDir = DataFolder::Prepare(_options.dataDir, "obl sync", _err);
    if (!dataDir) {
        return UsageError;
    }

    Engine engine(std::make_unique<SteadyClock>());
    engine.persistentDataPath = *dataDir;
    // Nothing is drawn here at a headset's rate: a transfer, digest or save
    // that has finished is looked at in a frame right away, so many small
    // files go at the network's pace rather than a few frames' each.
    engine.frameOnAlarm = true;
    const DoneListener alarmOnDone;
    Ref<VideoDownloader> downloader;
    engine.AddSceneToBuild(
        {"Sync", "", [&](Engine& e) {
             auto& d = e.CreateObject("VideoDownloader").AddComponent<VideoDownloader>();
             ServerConnection{_options.baseUrl, _apiToken, _options.caFile, _options.deviceId}.ApplyTo(d);
             if (_options.maxRetries) {
                 d.maxRetries = *_options.maxRetries;
             }
             if (_options.idleTimeoutSeconds) {
                 d.idleTimeoutSeconds = *_options.idleTimeoutSeconds;
             }
             // Nobody reads a display here: the verdict
             // is printed in the next frame.
             d.successDisplaySeconds = 0.0f;
             downloader = d;
         }});
    engine.LoadSceneImmediately(0);
    if (!downloader) {
        _err << "obl sync: the sync scene could not be built\n";
        return Incomplete;
    }

    TerminalDisplay display(_out);
    openxr::FrameStats stats;
    std::chrono::steady_clock::time_point frameBegin;
    const auto observe = [&] {
        if (const VideoDownloader* d = downloader.Get()) {
            display.Observe(*d, engine.time().realtimeSinceStartup);
        }
    };
    engine.renderHook = [&](Engine&) {
        const VideoDownloader* d = downloader.Get();
        const auto phase = d && d->IsDownloading() ? PhaseName(d->Phase()) : std::nullopt;
        if (_options.frameStats && phase) {
            stats.Add(*phase, std::chrono::duration<double>(std::chrono::steady_clock::now() - frameBegin).count());
        }
        observe();
    };

    std::optional<bool> verdict;
    RoutineHandle run = downloader->StartRoutine(
        downloader->EnsureVideosExist(_options.experience, [&verdict](bool alleDa) { verdict = alleDa; }));
    observe();
    engine.Run([&] {
        frameBegin = std::chrono::steady_clock::now();
        return run.IsRunning();
    });
    observe();
    display.Flush();

    if (_options.frameStats) {
        _err << stats.Report() << std::flush;
    }

    const bool complete = verdict.value_or(false);
    _out << (complete ? "obl sync: '" + _options.experience + "' is complete\n"
                      : "obl sync: '" + _options.experience + "' is incomplete\n")
         << std::flush;
    return complete ? Complete : Incomplete;
}

}  // namespace obl::app
