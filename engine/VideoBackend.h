#pragma once
// What a VideoPlayer needs of a video decoder. The host installs one that
// opens real files (see VideoPlayer::SetDefaultBackendFactory); tests use
// ScriptedVideoBackend. One backend serves one player and is driven only by
// it, on the main thread: the player calls Advance once per frame with the
// time that passed, and the backend answers with what happened since.
//
// Opening and preparing may take time; a backend never blocks the main
// thread for it (a decoder works on its own thread and is polled in Advance).

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace obl {

class RenderTexture;

class VideoBackend {
public:
    /// What happened during one Advance.
    struct Events {
        /// Preparation has just completed: the properties below are valid.
        bool prepareCompleted = false;
        /// Times the end was reached (once at a stop at the end; once per
        /// wrap when looping).
        int loopPointsReached = 0;
        /// The file could not be opened or decoding failed; the backend is
        /// then unprepared and not playing.
        std::optional<std::string> error;
    };

    virtual ~VideoBackend() = default;

    /// The file path a "file://" URL or a plain path names.
    static std::string PathOfUrl(const std::string& url) {
        constexpr std::string_view scheme = "file://";
        return url.starts_with(scheme) ? url.substr(scheme.size()) : url;
    }

    /// Starts opening `url` (a "file://" URL or a plain path) and preparing
    /// it; success or failure is reported by a later Advance. Calling it again
    /// for the URL being prepared or already prepared does nothing.
    virtual void Prepare(const std::string& url) = 0;
    /// Closes the file: unprepared, not playing, time 0.
    virtual void Close() = 0;
    virtual bool isPrepared() const = 0;

    /// Valid once prepared; ignored before.
    virtual void Play() = 0;
    virtual void Pause() = 0;
    virtual bool isPlaying() const = 0;

    /// Playback position in seconds; Seek clamps into the video.
    virtual double time() const = 0;
    virtual void Seek(double seconds) = 0;
    /// Index of the frame shown; negative before the first frame.
    virtual std::int64_t frame() const = 0;
    /// 0 while unprepared.
    virtual std::uint64_t frameCount() const = 0;
    virtual double frameRate() const = 0;
    virtual double length() const = 0;
    virtual int audioTrackCount() const = 0;

    virtual void SetLooping(bool looping) = 0;
    /// Multiplier of the playback rate (1 normal, 20 fast forward); > 0.
    virtual void SetPlaybackSpeed(float speed) = 0;

    /// Moves playback on by `seconds` of the player's time (before the
    /// playback speed) and reports what happened.
    virtual Events Advance(double seconds) = 0;

    /// Receives the sound of audio track 0 as it falls due with playback,
    /// during Advance: interleaved stereo floats at 48 kHz.
    using AudioOut = std::function<void(std::span<const float> samples)>;
    /// Where the sound goes from now on; an empty function drops it. A
    /// backend without sound ignores it.
    // By value like the overrides, which keep it.
    virtual void SetAudioOutput(AudioOut out) { (void)out; }  // NOLINT(performance-unnecessary-value-param)

    /// Copies the current picture into `target`; false when there is none
    /// or the backend does not render pictures.
    virtual bool CopyFrameTo(RenderTexture& target) {
        (void)target;
        return false;
    }
};

}  // namespace obl
