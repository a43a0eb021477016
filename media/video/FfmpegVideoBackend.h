#pragma once
// The host's video backend: plays real files through FFmpeg. Opening,
// probing and decoding run on a VideoDecoder thread; this side, driven by the
// VideoPlayer on the main thread, keeps the playback clock, takes the picture
// that is due into the player's target texture and lets the sound fall due
// with the clock.
//
// Time moves only through Advance (the player's time × the playback speed),
// so a player on scaled time stands still, picture and sound, at time scale 0.
// The sound is handed to the audio output as it falls due (the player routes
// it into the mix), or dropped in time without one.
//
// Main thread only.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/VideoBackend.h"
#include "engine/VideoPlayer.h"
#include "media/video/PictureTally.h"
#include "media/video/VideoDecoder.h"

namespace obl::media {

class FfmpegVideoBackend final : public VideoBackend {
public:
    explicit FfmpegVideoBackend(VideoDecoder::Options options = {});
    /// Joins the decoder threads (a stopped one ends within a picture's decoding).
    ~FfmpegVideoBackend() override;

    /// A factory for VideoPlayer::SetDefaultBackendFactory.
    static VideoPlayer::BackendFactory Factory(VideoDecoder::Options options = {});
    /// Makes this backend every VideoPlayer's default from now on.
    static void InstallAsDefault(VideoDecoder::Options options = {});

    void Prepare(const std::string& url) override;
    void Close() override;
    bool isPrepared() const override { return _state == State::Prepared; }
    void Play() override;
    void Pause() override { _playing = false; }
    bool isPlaying() const override { return _playing; }
    double time() const override { return _time; }
    void Seek(double seconds) override;
    std::int64_t frame() const override;
    std::uint64_t frameCount() const override { return isPrepared() ? _info.frameCount : 0; }
    double frameRate() const override { return isPrepared() ? _info.frameRate : 0.0; }
    double length() const override { return isPrepared() ? _info.length : 0.0; }
    int audioTrackCount() const override { return isPrepared() ? _info.audioTrackCount : 0; }
    void SetLooping(bool looping) override { _looping = looping; }
    void SetPlaybackSpeed(float speed) override;
    Events Advance(double seconds) override;
    bool CopyFrameTo(RenderTexture& target) override;

    /// The video's own picture size, 0 while unprepared: the size a target
    /// texture needs for the picture unscaled.
    int videoWidth() const { return isPrepared() ? _info.width : 0; }
    int videoHeight() const { return isPrepared() ? _info.height : 0; }

    void SetAudioOutput(AudioOut out) override { _audioOut = std::move(out); }
    /// Sample frames of sound that fell due since the file was opened.
    std::uint64_t audioFramesPlayed() const { return _audioFramesPlayed; }
    /// The open video's pictures so far: shown, skipped and late.
    PictureCounts pictureCounts() const;

private:
    enum class State { Closed, Preparing, Prepared };

    void AdvancePlayback(double seconds, bool decoderEnded, Events& events);
    double EndTime(bool decoderEnded) const;
    void TakeDuePicture();
    void PlayDueAudio();
    void Fail(std::string message, Events& events);
    void Retire();
    /// Once per video, the first stretch of pictures it could not show.
    void WarnOfStretch();
    /// The closing video's counts, to the log and the run's tally.
    void ReportPictures();
    std::string VideoName() const;
    void ReapRetired();

    VideoDecoder::Options _options;
    std::string _url;
    State _state = State::Closed;
    MediaInfo _info;
    double _time = 0.0;
    bool _playing = false;
    bool _looping = false;
    float _speed = 1.0f;
    std::unique_ptr<VideoDecoder> _decoder;
    // Stopped decoders whose threads are still winding down; joined once done,
    // so that closing a video never waits on the main thread.
    std::vector<std::unique_ptr<VideoDecoder>> _retired;
    std::optional<DecodedPicture> _picture;
    // Counts pictures taken, so an unchanged picture is not placed again.
    std::uint64_t _pictureNumber = 0;
    // Compared, never followed: the texture the current picture was put in.
    const RenderTexture* _placedIn = nullptr;
    std::uint64_t _placedNumber = 0;
    // The picture's store went into a texture; the picture holds the old one.
    bool _pictureHandedOver = false;
    // The decoder was asked to bring the current picture again.
    bool _refetching = false;
    std::deque<AudioChunk> _audio;
    AudioOut _audioOut;
    std::uint64_t _audioFramesPlayed = 0;
    std::uint64_t _picturesShown = 0;
    bool _stretchWarned = false;
};

}  // namespace obl::media
