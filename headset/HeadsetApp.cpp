/*
 * Runs the app once, from creating the data folder to mapping the loop's result onto an Outcome.
 * Setup goes from the OpenXR host through video and sound to the engine, and a failed step returns
 * NoRuntime before the engine exists. The locals' nesting sets the teardown: the engine goes
 * first, then the mixer stops, and the host goes last.
 */
#include "headset/HeadsetApp.h"

#include <filesystem>
#include <sstream>
#include <system_error>
#include <utility>

#include "engine/AudioMixer.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/NullAudioSink.h"
#include "hosts/openxr/XrFrameClock.h"
#include "hosts/openxr/XrHost.h"
#include "hosts/openxr/XrRunLoop.h"
#include "hosts/openxr/XrSettingsScope.h"
#include "media/audio/AudioOutput.h"
#include "media/video/FfmpegVideoScope.h"
#include "scenes/BuildScenes.h"
#include "scenes/SoundFolder.h"

namespace obl::headset {

HeadsetApp::HeadsetApp(HeadsetSettings settings, std::unique_ptr<AudioSink> sound)
    : _settings(std::move(settings)), _sound(std::move(sound)) {
    if (!_sound) {
        _sound = std::make_unique<NullAudioSink>();
    }
}

HeadsetApp::~HeadsetApp() = default;

HeadsetApp::Outcome HeadsetApp::Run() {
    std::error_code ec;
    // A folder that already exists is no error here; ec is set only when it cannot be made.
    std::filesystem::create_directories(_settings.dataDir, ec);
    if (ec) {
        Log::Error("obl: cannot create the data folder '" + _settings.dataDir + "': " + ec.message());
        return Outcome::NoRuntime;
    }
    auto started = openxr::XrHost::Create({});
    if (!started) {
        Log::Error("obl: " + started.error());
        return Outcome::NoRuntime;
    }
    const std::unique_ptr<openxr::XrHost> host = std::move(*started);
    const openxr::XrSettingsScope xrSettings(*host);
    const media::FfmpegVideoScope video;
    // Before the engine: the scenes it builds take their clips from here.
    scenes::SoundFolder sounds(_settings.soundsDir);
    // The sink is moved out of the member, so a second Run would have none to give the mixer.
    AudioMixer mixer(std::move(_sound), media::AudioOutput::MixerSettings);
    if (!mixer.Start()) {
        return Outcome::NoRuntime;
    }
    std::ostringstream loopErrors;
    std::optional<int> failed;
    {
        auto frameClock = std::make_unique<openxr::XrFrameClock>();
        // The reference is taken before ownership moves into the engine, because the run loop
        // needs the same clock; it stays valid while the engine lives.
        openxr::XrFrameClock& clock = *frameClock;
        Engine engine(std::move(frameClock));
        engine.persistentDataPath = _settings.dataDir;
        scenes::AddBuildScenes(
            engine, [this](Engine& e) { _settings.server.ApplyToAll(e); }, sounds.Source());
        openxr::XrRunLoop loop(*host, clock, nullptr, loopErrors);
        engine.LoadSceneImmediately(0);
        // Relaxed order is enough because the flag publishes no other data. A value in `failed`
        // means the runtime was lost; empty means a normal end.
        failed = loop.Run(engine, [this] { return !_exitRequested.load(std::memory_order_relaxed); });
        // The engine ends here: every scene object is destroyed, so a sync run
        // still going does its clean-up and leaves its partial file to resume.
    }
    mixer.Stop();
    if (!loopErrors.str().empty()) {
        Log::Error(loopErrors.str());
    }
    return failed ? Outcome::RuntimeLost : Outcome::Ended;
}

}  // namespace obl::headset
