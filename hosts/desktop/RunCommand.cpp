/*
 * Carries one run from its options to an exit code. Settings, scenario, data folder, renderer,
 * window and OpenXR host are settled first, and a failure in any of them returns the usage code.
 * With the sound output started, RunScenes builds the engine and either loops here with the
 * simulated headset or hands over to RunInRuntime. Configure prepares built scenes and tells the
 * render hook about them through `_sceneBuilt`. An absent exit code means nothing has decided the
 * outcome and ends as Done; failed sound or snapshots replace only an absent or Done code.
 */
#include "hosts/desktop/RunCommand.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <utility>

#include "base/MathConstants.h"
#include "content/ServerConnection.h"
#include "content/VideoDownloader.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "engine/SteadyClock.h"
#include "hosts/common/LogRecord.h"
#include "hosts/common/RemoteUser.h"
#include "hosts/common/ScenarioRunner.h"
#include "hosts/common/SceneTree.h"
#include "hosts/common/SimulatedHeadset.h"
#include "hosts/common/TerminalView.h"
#include "hosts/desktop/DataFolder.h"
#include "hosts/desktop/HeadViewSnapshots.h"
#include "hosts/desktop/HeadViewWindow.h"
#include "hosts/desktop/StopSignal.h"
#include "hosts/openxr/RemoteClient.h"
#include "hosts/openxr/XrFrameClock.h"
#include "hosts/openxr/XrHost.h"
#include "hosts/openxr/XrRunLoop.h"
#include "hosts/openxr/XrSettingsScope.h"
#include "media/audio/AudioOutput.h"
#include "media/sdl/SdlAudioSink.h"
#include "media/video/FfmpegVideoScope.h"
#include "media/video/PictureTally.h"
#include "platform/xr/XRSettings.h"
#include "scenes/BuildScenes.h"
#include "scenes/SoundFolder.h"
#include "view/PictureRenderer.h"

namespace obl::app {

namespace {

/// On the desktop the simulated headset's eye is the head view's picture,
/// so the quality line measures the pixels a visitor of the pictures sees.
struct DesktopEyeForTheRun {
    explicit DesktopEyeForTheRun(const RunOptions& options) {
        xr::XRSettings& s = xr::XRSettings::Current();
        s.loadedDeviceName = "Simuliertes Headset";
        s.eyeTextureWidth = options.viewWidth;
        s.eyeTextureHeight = options.viewHeight;
    }
    ~DesktopEyeForTheRun() { xr::XRSettings::Reset(); }
    // The destructor of a copy would reset the shared settings while the original still relies on
    // them.
    DesktopEyeForTheRun(const DesktopEyeForTheRun&) = delete;
    DesktopEyeForTheRun& operator=(const DesktopEyeForTheRun&) = delete;
};

/// The main camera's vertical field of view that gives the head view's
/// across its wider side.
float VerticalFieldOfView(const RunOptions& options) {
    const float w = static_cast<float>(options.viewWidth);
    const float h = static_cast<float>(options.viewHeight);
    // In a tall or square picture the vertical side is the wider one, so the angle applies
    // unchanged.
    if (h >= w) {
        return SimulatedHeadset::FieldOfView;
    }
    // Extent on the view plane grows with the tangent of the half angle, not with the angle
    // itself. If the field were 90 degrees at 1280x720, tan 45 is 1, times 0.5625, and the
    // arctangent of that doubled gives about 58.7 degrees.
    return 2.0f * std::atan(std::tan(SimulatedHeadset::FieldOfView * 0.5f * kDeg2Rad) * h / w) * kRad2Deg;
}

// Serves the OpenXR run, where HeadViewSnapshots takes no pictures and so does not create the
// folder either.
std::string Resolved(const RunOptions& options, const std::string& file) {
    std::filesystem::path path(file);
    if (path.is_relative() && options.snapshotDir) {
        std::filesystem::create_directories(*options.snapshotDir);
        path = std::filesystem::path(*options.snapshotDir) / path;
    }
    return path.string();
}

}  // namespace

RunCommand::RunCommand(RunOptions options, std::string apiToken, std::ostream& out, std::ostream& err)
    : _options(std::move(options)), _apiToken(std::move(apiToken)), _out(out), _err(err) {}

// Parses the settings and loads the scenario before anything is opened, stopping at the first
// error. The settings are only collected here; Configure applies them once there are scene objects
// to receive them.
bool RunCommand::Prepare() {
    for (const std::string& text : _options.settings) {
        scenes::SettingsRegistry::Parsed parsed = scenes::SettingsRegistry::Scenes().Parse(text);
        if (parsed.error) {
            _err << "obl run: " << *parsed.error << '\n';
            return false;
        }
        _overrides.push_back(std::move(*parsed.setting));
    }
    if (_options.scenario) {
        auto loaded = Scenario::Load(*_options.scenario);
        if (!loaded) {
            _err << loaded.error() << '\n';
            return false;
        }
        _scenario = std::move(*loaded);
    }
    return true;
}

bool RunCommand::TakesSnapshots() const {
    // A snapshot step with an absolute path needs no --snapshots folder, and
    // is drawn by the chosen renderer all the same.
    return _scenario && std::any_of(_scenario->steps.begin(), _scenario->steps.end(),
                                    [](const ScenarioStep& s) { return s.kind == ScenarioStep::Kind::Snapshot; });
}

void RunCommand::Configure(Engine& engine) {
    engine.ForEachComponent([this](Component& c) {
        if (auto* downloader = dynamic_cast<VideoDownloader*>(&c)) {
            ServerConnection{_options.baseUrl, _apiToken, _options.caFile, _options.deviceId}.ApplyTo(*downloader);
        }
        // Not yet the main camera: the scene has not woken.
        if (auto* camera = dynamic_cast<Camera*>(&c); camera && !_options.xr) {
            camera->fieldOfView = VerticalFieldOfView(_options);
        }
    });
    // The overrides come after the pass above, so a --set for a field written there would win.
    for (const auto& root : engine.Roots()) {
        scenes::SettingsRegistry::Scenes().Apply(_overrides, *root);
    }
    // The render hook clears this again, which keeps --print-scene from printing the tree on every
    // frame.
    _sceneBuilt = true;
}

int RunCommand::Run() {
    if (!Prepare()) {
        return UsageError;
    }
    const auto dataDir = DataFolder::Prepare(_options.dataDir, "obl run", _err);
    if (!dataDir) {
        return UsageError;
    }

    // Both are declared ahead of the window, the host and the sound and so outlive them; the
    // runner and the frame loops use them by reference.
    LogRecord log;
    const StopSignal stop;
    // In an OpenXR run the runtime's device draws, and the snapshots come from its swapchains.
    if (!_options.xr && (_options.window || _options.snapshotDir || TakesSnapshots())) {
        const view::RendererSelection chosen = view::SelectRenderer(_options.renderer);
        if (chosen.error) {
            _err << "obl run: " << *chosen.error << '\n';
            return UsageError;
        }
        _err << "obl: " << chosen.note << '\n';
        // HeadViewWindow and HeadViewSnapshots read this flag when they create their workers, so
        // it has to be set before the window opens.
        _options.vulkanPictures = chosen.kind == view::RendererKind::kVulkan;
    }
    // Opened first, so that a missing display ends the run before anything else starts.
    std::unique_ptr<HeadViewWindow> window;
    if (_options.window && !(window = HeadViewWindow::Open(_options, _err))) {
        return UsageError;
    }
    // RunScenes only borrows the host, which therefore outlives the engine and the run loop, while
    // `remote` is handed over for good.
    std::unique_ptr<openxr::XrHost> xrHost;
    std::unique_ptr<openxr::RemoteClient> remote;
    if (_options.xr) {
        if (_options.xrRemotePort) {
            // The port has to be free before the host is created, and the client connects only
            // afterwards. A port already in use thus ends the run before the runtime is started.
            if (const Result<void> free =
                    openxr::RemoteClient::CheckPortFree(static_cast<std::uint16_t>(*_options.xrRemotePort));
                !free) {
                _err << "obl run: " << free.error() << '\n';
                return UsageError;
            }
        }
        auto started = openxr::XrHost::Create({.scale = _options.xrScale,
                                               .eyePixels = _options.xrEyePixels,
                                               .refreshRate = _options.xrRefresh,
                                               .videoLayer = _options.xrVideoLayer.value_or(true)});
        if (!started) {
            _err << "obl run: " << started.error() << '\n';
            return UsageError;
        }
        xrHost = std::move(*started);
        if (_options.xrRemotePort) {
            auto connected = openxr::RemoteClient::Connect(static_cast<std::uint16_t>(*_options.xrRemotePort));
            if (!connected) {
                _err << "obl run: " << connected.error() << '\n';
                return UsageError;
            }
            remote = std::move(*connected);
        }
    }
    std::optional<int> exitCode;
    {
        // Outlives the engine: the sound plays to the last frame, and the
        // WAV file is finished once every source has gone.
        const auto sound = media::AudioOutput::Start({.wavFile = _options.audioOut,
                                                      .device = _options.audioDevice,
                                                      .deviceName = _options.audioDeviceName,
                                                      .openDevice = media::SdlAudioSink::OpenDevice});
        if (!sound) {
            _err << "obl run: " << sound.error() << '\n';
            return UsageError;
        }
        exitCode = RunScenes(*dataDir, stop, log, window.get(), xrHost.get(), std::move(remote));
        // After the engine: every video has closed and counted its pictures.
        if (_options.frameStats) {
            _err << media::PictureTally::Report("obl run:");
        }
        // Whatever the scenes did, a requested output that lost sound makes
        // the run fail, as a snapshot that cannot be written does.
        if (!(*sound)->Stop() && exitCode.value_or(Done) == Done) {
            // Stop stands first in the condition, so it is called whatever the scenes returned. A
            // code other than Done is kept, as it tells of an earlier failure.
            exitCode = StepFailed;
        }
    }
    return exitCode.value_or(Done);
}

// The order of the locals matters, since they are destroyed in reverse. The runner, the run loop
// and the snapshots go before the engine they work on, and the engine goes before the headset, the
// sound folder and the video scope. A new local that scene objects use belongs above the engine.
std::optional<int> RunCommand::RunScenes(const std::string& dataDir, const StopSignal& stop, const LogRecord& log,
                                         HeadViewWindow* window, openxr::XrHost* xrHost,
                                         std::unique_ptr<openxr::RemoteClient> remote) {
    const media::FfmpegVideoScope video;
    // Before the engine: the scenes it builds take their clips from here.
    scenes::SoundFolder sounds(_options.soundsDir);
    SimulatedHeadset headset(xrHost != nullptr);
    std::optional<openxr::XrSettingsScope> xrSettings;
    std::optional<DesktopEyeForTheRun> desktopEye;
    std::unique_ptr<Clock> runClock = std::make_unique<SteadyClock>();
    openxr::XrFrameClock* xrClock = nullptr;
    if (!xrHost) {
        // Just one of the two scopes is filled, this one or `xrSettings`, and that happens before
        // the engine exists, so scenes find the eye's values when they are built.
        desktopEye.emplace(_options);
    }
    if (xrHost) {
        xrSettings.emplace(*xrHost);
        auto frameClock = std::make_unique<openxr::XrFrameClock>();
        // The engine is about to own the clock through its base type, but the run loop needs the
        // concrete one. The plain pointer is taken before the move and stays valid as long as the
        // engine keeps the clock.
        xrClock = frameClock.get();
        runClock = std::move(frameClock);
    }
    Engine engine(std::move(runClock));
    engine.persistentDataPath = dataDir;
    if (!xrHost) {
        engine.screenWidth = _options.viewWidth;
        engine.screenHeight = _options.viewHeight;
    }
    // Scenes are loaded by index, so they must be added before the LoadSceneImmediately(0) further
    // down.
    scenes::AddBuildScenes(
        engine, [this](Engine& e) { Configure(e); }, sounds.Source());

    TerminalView view(_out);
    HeadViewSnapshots snapshots(_options, _err);
    RemoteUser xrUser(headset);
    std::optional<openxr::XrRunLoop> xrLoop;
    if (xrHost) {
        xrLoop.emplace(*xrHost, *xrClock, &xrUser, _err);
        xrLoop->Remote(std::move(remote));
        if (_options.frameStats) {
            xrLoop->CollectStats();
        }
        if (_options.snapshotDir && _options.snapshotEverySeconds) {
            std::filesystem::create_directories(*_options.snapshotDir);
            xrLoop->SnapshotEvery(*_options.snapshotDir, *_options.snapshotEverySeconds);
        }
    }
    // The end-of-frame work. With a run loop the pictures come from the runtime, so `snapshots` is
    // left out.
    engine.renderHook = [&](Engine& e) {
        if (!xrLoop) {
            snapshots.EndOfFrame(e, headset);
        }
        if (window) {
            window->EndOfFrame(e, headset);
        }
        if (_sceneBuilt && _options.printScene) {
            SceneTree::Print(e, _out);
        }
        // Cleared whether or not the tree was printed, so the next print waits for another
        // Configure.
        _sceneBuilt = false;
        view.Observe(e);
    };
    std::optional<ScenarioRunner> runner;
    if (_scenario) {
        // The scenario is moved out, so TakesSnapshots can no longer rely on its steps; Run has
        // asked it by now.
        runner.emplace(std::move(*_scenario), headset, log, _err);
        // A snapshot step only files a request; the picture follows later, from the run loop or
        // from EndOfFrame.
        runner->snapshot = [&](const std::string& file) {
            if (xrLoop) {
                xrLoop->RequestSnapshot(Resolved(_options, file));
            } else {
                snapshots.Request(file);
            }
        };
        runner->throughRuntime = xrLoop.has_value();
    }

    engine.LoadSceneImmediately(0);
    // No frame has run yet, so the hook is called by hand: the first scene is printed and
    // observed, and a periodic picture taken, before the scenario's first tick.
    engine.renderHook(engine);
    if (xrLoop) {
        return RunInRuntime(*xrLoop, engine, stop, runner ? &*runner : nullptr, view);
    }
    // The scenario ticks first, then the window adds the mouse's turn to the pose it finds, and
    // Apply passes the result to the scene. With Apply any earlier, the turn would show a frame
    // late. A stop, a finished scenario or a closed window ends the loop before Apply.
    engine.Run([&] {
        if (stop.Requested() || (runner && !runner->Tick(engine))) {
            return false;
        }
        if (window && !window->BeforeFrame(engine, headset)) {
            return false;
        }
        headset.Apply(engine);
        return true;
    });
    view.Flush();
    // The runner learns of the signal before its exit code is read, so the interruption can still
    // affect that code.
    if (runner && stop.Requested()) {
        runner->Interrupt(stop.Signal(), StopSignal::Name(stop.Signal()));
    }
    std::optional<int> exitCode = runner ? runner->ExitCode() : std::nullopt;
    // Finish stands first so that it runs even when the code is already settled. It also takes the
    // pictures requested by a last step after which no frame ended, and for that the engine must
    // still be alive.
    if (!snapshots.Finish(engine, headset) && exitCode.value_or(Done) == Done) {
        exitCode = StepFailed;
    }
    // The engine ends on return: every scene object is destroyed, so a sync
    // run still going does its clean-up and leaves its partial file to resume.
    return exitCode;
}

std::optional<int> RunCommand::RunInRuntime(openxr::XrRunLoop& loop, Engine& engine, const StopSignal& stop,
                                            ScenarioRunner* runner, TerminalView& view) {
    // The loop keeps going while this returns true, under the same stop and scenario rules as on
    // the desktop. A value in `failed` is a failure of the loop itself.
    const std::optional<int> failed =
        loop.Run(engine, [&] { return !stop.Requested() && (!runner || runner->Tick(engine)); });
    view.Flush();
    if (_options.frameStats) {
        _err << loop.Stats().Report("obl run:");
        _err << "obl run: frames the OpenXR runtime discarded: " << loop.DiscardedFrames() << '\n';
    }
    if (runner && stop.Requested()) {
        runner->Interrupt(stop.Signal(), StopSignal::Name(stop.Signal()));
    }
    // A failure of the loop outranks the scenario: even if all its steps passed, the run reports
    // the loop's code. Without either the code stays absent.
    std::optional<int> exitCode = failed ? failed : runner ? runner->ExitCode() : std::nullopt;
    // As on the desktop, the snapshots are finished in every case, and a failure there changes
    // only an absent or Done code.
    if (!loop.FinishSnapshots() && exitCode.value_or(Done) == Done) {
        exitCode = StepFailed;
    }
    return exitCode;
}

}  // namespace obl::app
