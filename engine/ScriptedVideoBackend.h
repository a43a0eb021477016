#pragma once
// A video backend that plays scripted clips instead of files, for tests: each
// path names a clip with a length, a frame rate, a preparation delay and
// optional failures. Time moves only through Advance, so a test on a manual
// clock decides how long everything takes.
//
//   auto library = std::make_shared<ScriptedVideoBackend::Library>();
//   library->clips["/videos/a.mp4"] = {.length = 12.0, .prepareSeconds = 0.5};
//   VideoPlayer::SetDefaultBackendFactory(ScriptedVideoBackend::Factory(library));
//
// Paths are looked up with a leading "file://" removed. An unknown path fails
// with "Cannot open <path>: no such file". Main thread only.

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/VideoBackend.h"

namespace obl {

class ScriptedVideoBackend final : public VideoBackend {
public:
    struct Clip {
        double length = 10.0;
        double frameRate = 25.0;
        /// Seconds of Advance from Prepare until prepared (counting the first
        /// Advance); 0 prepares at the first Advance.
        double prepareSeconds = 0.0;
        int audioTracks = 1;
        /// Preparation fails with this message.
        std::optional<std::string> openError{};
        /// Playback fails with `errorMessage` when it reaches this time.
        std::optional<double> failAtTime{};
        std::string errorMessage = "Decoding failed";
        /// Its sound: this stereo frame over and over, falling due with
        /// playback at 48 kHz; none without.
        std::optional<std::array<float, 2>> sound{};
    };
    /// The scripted files by path; shared by every backend of a factory, so a
    /// test may add or change clips while players exist.
    struct Library {
        std::map<std::string, Clip> clips;
    };

    explicit ScriptedVideoBackend(std::shared_ptr<const Library> library);
    /// A factory for VideoPlayer::SetDefaultBackendFactory.
    static std::function<std::unique_ptr<VideoBackend>()> Factory(std::shared_ptr<const Library> library);

    void Prepare(const std::string& url) override;
    void Close() override;
    bool isPrepared() const override { return _state == State::Prepared; }
    void Play() override;
    void Pause() override { _playing = false; }
    bool isPlaying() const override { return _playing; }
    double time() const override { return _time; }
    void Seek(double seconds) override;
    std::int64_t frame() const override;
    std::uint64_t frameCount() const override;
    double frameRate() const override { return isPrepared() ? _clip.frameRate : 0.0; }
    double length() const override { return isPrepared() ? _clip.length : 0.0; }
    int audioTrackCount() const override { return isPrepared() ? _clip.audioTracks : 0; }
    void SetLooping(bool looping) override { _looping = looping; }
    void SetPlaybackSpeed(float speed) override { _speed = speed; }
    Events Advance(double seconds) override;
    void SetAudioOutput(AudioOut out) override { _audioOut = std::move(out); }

    /// The URL last given to Prepare.
    const std::string& url() const { return _url; }
    float playbackSpeed() const { return _speed; }

private:
    enum class State { Closed, Preparing, Prepared };

    const Clip* FindClip(const std::string& path) const;
    void AdvancePreparation(double seconds, Events& events);
    void AdvancePlayback(double seconds, Events& events);
    void Fail(std::string message, Events& events);
    void PlaySound(double seconds);

    std::shared_ptr<const Library> _library;
    std::string _url;
    Clip _clip;
    State _state = State::Closed;
    double _prepareLeft = 0.0;
    double _time = 0.0;
    bool _playing = false;
    bool _looping = false;
    float _speed = 1.0f;
    AudioOut _audioOut;
    double _soundDue = 0.0;  // frames of sound due and not yet handed out
    std::vector<float> _soundBlock;
};

}  // namespace obl
