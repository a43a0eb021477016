#pragma once
// Plays one video from a file URL over a VideoBackend: prepare, play, pause,
// stop, time, frames, looping, speed, and the events a player raises (all on
// the main thread, from the player's per-frame update).
//
// Timing: with the default time reference (Freerun) a video runs in real
// time, as a video does: it goes on at time scale 0 and must be paused by
// whoever wants it to stand. InternalTime follows scaled time instead.
// The backend is created on the first Prepare from the default factory (the
// host installs its decoder; tests the scripted one); without a factory,
// Prepare fails with an error event.
//
// Sound: audio track 0 goes, as the backend lets it fall due, to the stream
// of the target source of track 0 (AudioSource mode, with that source's
// volume), straight into the mix (Direct), or nowhere (None).
//
// Main thread only. The player owns its backend; the target texture and the
// audio source are shared with or owned by others.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/AudioStream.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Ref.h"
#include "engine/VideoBackend.h"

namespace obl {

class AudioSource;
class RenderTexture;

enum class VideoSource { VideoClip, Url };
enum class VideoTimeReference { Freerun, InternalTime };
enum class VideoAudioOutputMode { None, AudioSource, Direct };

class VideoPlayer final : public Component {
public:
    using BackendFactory = std::function<std::unique_ptr<VideoBackend>()>;

    VideoPlayer() = default;
    ~VideoPlayer() override;

    /// Only Url is backed by files here; Prepare with VideoClip fails.
    VideoSource source = VideoSource::VideoClip;
    /// "file://" URL or plain path of the video.
    std::string url;
    /// Play as soon as the component is enabled (and at its first enabling).
    bool playOnAwake = true;
    /// Start again at the end (loopPointReached is raised at each wrap).
    bool isLooping = false;
    /// Playback rate multiplier; values ≤ 0 count as 1.
    float playbackSpeed = 1.0f;
    VideoTimeReference timeReference = VideoTimeReference::Freerun;
    /// Where the picture goes each frame, if the backend renders pictures.
    std::shared_ptr<RenderTexture> targetTexture;
    VideoAudioOutputMode audioOutputMode = VideoAudioOutputMode::Direct;

    /// Raised once each time a preparation completes.
    Event<VideoPlayer*> prepareCompleted;
    /// Raised when the end is reached: once when playback stops there, once
    /// per wrap when looping.
    Event<VideoPlayer*> loopPointReached;
    /// Raised when the file cannot be opened or decoding fails, with the
    /// backend's message; the player is then unprepared and stopped. Without
    /// a listener the message is logged as an error instead.
    Event<VideoPlayer*, const std::string&> errorReceived;

    /// Opens and prepares `url`; completion comes with prepareCompleted in a
    /// later frame. Does nothing while that URL is prepared or preparing.
    void Prepare();
    bool isPrepared() const;
    /// Plays; prepares first when needed and then starts once prepared.
    void Play();
    /// Pauses (the picture stays); cancels a Play waiting for preparation.
    void Pause();
    /// Stops, releases the file (unprepared again) and returns to time 0.
    void Stop();
    /// True while prepared and playing.
    bool isPlaying() const;

    /// Playback time in seconds. Set before the video is prepared, it is
    /// applied when the preparation completes.
    double time() const;
    void SetTime(double seconds);
    /// Index of the frame shown; negative while unprepared or before the first.
    std::int64_t frame() const;
    /// 0 while unprepared (likewise frameRate, length, audioTrackCount).
    std::uint64_t frameCount() const;
    float frameRate() const;
    double length() const;
    int audioTrackCount() const;

    /// The source that plays audio track `trackIndex` in AudioSource mode.
    void SetTargetAudioSource(int trackIndex, AudioSource* target);
    /// The source set for `trackIndex`, or nullptr (also once destroyed).
    AudioSource* GetTargetAudioSource(int trackIndex) const;

    /// The factory every player uses for its backend from now on; an empty
    /// function removes it. Install before players prepare.
    static void SetDefaultBackendFactory(BackendFactory factory);
    /// Gives this player its own backend (replacing any it had).
    void SetBackend(std::unique_ptr<VideoBackend> backend);
    /// This player's backend, or nullptr before the first Prepare.
    VideoBackend* backend() const { return _backend.get(); }

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    bool EnsureBackend();
    void ConnectSound();
    void RouteSound(std::span<const float> samples);
    AudioStream& DirectSound();
    void LeaveBus();
    void PushSettings();
    void Deliver(const VideoBackend::Events& events);
    void ReportError(const std::string& message);
    // Failures found before the backend runs; reported in the next update.
    void RaiseError(const std::string& message);

    std::unique_ptr<VideoBackend> _backend;
    std::vector<Ref<AudioSource>> _audioTargets;
    // Direct mode's way into the mix, made and put on the bus on first use.
    std::unique_ptr<AudioStream> _directSound;
    bool _directOnBus = false;
    std::optional<double> _pendingTime;
    std::optional<std::string> _pendingError;
    bool _playWhenPrepared = false;
};

}  // namespace obl
