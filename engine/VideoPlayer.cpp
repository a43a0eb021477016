/*
 * Drives a video backend and turns what it reports into listener calls. Prepare and Play hand the
 * request to the backend, Update advances it each frame, and Deliver passes on the events that
 * Advance returns, while sound comes back through RouteSound. What is asked for too early waits in
 * _pendingTime and _playWhenPrepared until preparation completes. Failures found before the
 * backend is asked wait in _pendingError for the next Update, so listeners are not called from
 * inside Prepare or Play.
 */
#include "engine/VideoPlayer.h"

#include "engine/AudioBus.h"
#include "engine/AudioSource.h"
#include "engine/AudioStream.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/ThreadCheck.h"

namespace obl {

namespace {

VideoPlayer::BackendFactory& DefaultFactory() {
    static VideoPlayer::BackendFactory factory;
    return factory;
}

}  // namespace

VideoPlayer::~VideoPlayer() { LeaveBus(); }

void VideoPlayer::SetDefaultBackendFactory(BackendFactory factory) {
    OBL_ASSERT_MAIN_THREAD();
    DefaultFactory() = std::move(factory);
}

void VideoPlayer::SetBackend(std::unique_ptr<VideoBackend> backend) {
    OBL_ASSERT_MAIN_THREAD();
    _backend = std::move(backend);
    ConnectSound();
}

bool VideoPlayer::EnsureBackend() {
    if (_backend) {
        return true;
    }
    if (const auto& factory = DefaultFactory()) {
        _backend = factory();
        ConnectSound();
    }
    return _backend != nullptr;
}

void VideoPlayer::ConnectSound() {
    if (_backend) {
        // The backend is the player's own and calls back only during Advance.
        _backend->SetAudioOutput([this](std::span<const float> samples) { RouteSound(samples); });
    }
}

void VideoPlayer::RouteSound(std::span<const float> samples) {
    switch (audioOutputMode) {
        case VideoAudioOutputMode::None:
            return;
        case VideoAudioOutputMode::AudioSource:
            // A silent source would only pile the sound up to play it late.
            if (obl::AudioSource* target = GetTargetAudioSource(0); target && target->isActiveAndEnabled()) {
                target->stream().Push(samples);
            }
            return;
        case VideoAudioOutputMode::Direct:
            DirectSound().Push(samples);
            return;
    }
}

AudioStream& VideoPlayer::DirectSound() {
    if (!_directSound) {
        _directSound = std::make_unique<AudioStream>();
    }
    // After LeaveBus the stream object still exists, so joining the bus is tested apart from
    // creating it; the first block after enabling adds it again.
    if (!_directOnBus && isActiveAndEnabled()) {
        AudioBus::AddStream(*_directSound);
        _directOnBus = true;
    }
    return *_directSound;
}

void VideoPlayer::LeaveBus() {
    if (_directOnBus) {
        AudioBus::RemoveStream(*_directSound);
        _directOnBus = false;
    }
    // Drops samples not yet played, which would otherwise sound when the stream joins the bus
    // again.
    if (_directSound) {
        _directSound->Clear();
    }
}

void VideoPlayer::Prepare() {
    OBL_ASSERT_MAIN_THREAD();
    if (source != VideoSource::Url) {
        return RaiseError("The video player has no clip; set its source to Url");
    }
    if (url.empty()) {
        return RaiseError("The video player has no URL");
    }
    if (!EnsureBackend()) {
        return RaiseError("No video backend is installed");
    }
    _pendingError.reset();
    PushSettings();
    _backend->Prepare(url);
}

bool VideoPlayer::isPrepared() const {
    OBL_ASSERT_MAIN_THREAD();
    return _backend && _backend->isPrepared();
}

void VideoPlayer::Play() {
    OBL_ASSERT_MAIN_THREAD();
    if (isPrepared()) {
        PushSettings();
        _backend->Play();
        return;
    }
    // Set before Prepare, because a failure there clears it through RaiseError; set afterwards, it
    // would outlive the failed attempt.
    _playWhenPrepared = true;
    Prepare();
}

void VideoPlayer::Pause() {
    OBL_ASSERT_MAIN_THREAD();
    _playWhenPrepared = false;
    if (_backend) {
        _backend->Pause();
    }
}

void VideoPlayer::Stop() {
    OBL_ASSERT_MAIN_THREAD();
    _playWhenPrepared = false;
    _pendingTime.reset();
    if (_backend) {
        _backend->Close();
    }
}

bool VideoPlayer::isPlaying() const {
    OBL_ASSERT_MAIN_THREAD();
    return _backend && _backend->isPlaying();
}

double VideoPlayer::time() const {
    OBL_ASSERT_MAIN_THREAD();
    if (isPrepared()) {
        return _backend->time();
    }
    return _pendingTime.value_or(0.0);
}

void VideoPlayer::SetTime(double seconds) {
    OBL_ASSERT_MAIN_THREAD();
    if (isPrepared()) {
        _backend->Seek(seconds);
    } else {
        _pendingTime = seconds;
    }
}

std::int64_t VideoPlayer::frame() const {
    OBL_ASSERT_MAIN_THREAD();
    return isPrepared() ? _backend->frame() : -1;
}
std::uint64_t VideoPlayer::frameCount() const { return isPrepared() ? _backend->frameCount() : 0; }
float VideoPlayer::frameRate() const { return isPrepared() ? static_cast<float>(_backend->frameRate()) : 0.0f; }
double VideoPlayer::length() const { return isPrepared() ? _backend->length() : 0.0; }
int VideoPlayer::audioTrackCount() const { return isPrepared() ? _backend->audioTrackCount() : 0; }

void VideoPlayer::SetTargetAudioSource(int trackIndex, AudioSource* target) {
    OBL_ASSERT_MAIN_THREAD();
    if (trackIndex < 0) {
        return;
    }
    const auto index = static_cast<std::size_t>(trackIndex);
    // Setting track 2 on an empty list makes three entries, with 0 and 1 left without a target.
    if (_audioTargets.size() <= index) {
        _audioTargets.resize(index + 1);
    }
    _audioTargets[index].Reset(target);
}

AudioSource* VideoPlayer::GetTargetAudioSource(int trackIndex) const {
    OBL_ASSERT_MAIN_THREAD();
    if (trackIndex < 0 || static_cast<std::size_t>(trackIndex) >= _audioTargets.size()) {
        return nullptr;
    }
    return _audioTargets[static_cast<std::size_t>(trackIndex)].Get();
}

void VideoPlayer::OnEnable() {
    // Without the test for a URL, a player that gets its url later would raise an error on being
    // enabled.
    if (playOnAwake && !url.empty()) {
        Play();
    }
}

void VideoPlayer::OnDisable() {
    Stop();
    LeaveBus();
}

void VideoPlayer::PushSettings() {
    _backend->SetLooping(isLooping);
    // Speeds of 0, -2 or NaN fail the comparison and become 1, since the backend requires a value
    // above 0.
    _backend->SetPlaybackSpeed(playbackSpeed > 0.0f ? playbackSpeed : 1.0f);
}

void VideoPlayer::Update() {
    if (_pendingError) {
        // Emptied before listeners run: if one calls Prepare and that fails too, the new message
        // stays for the next update.
        const std::string message = *std::exchange(_pendingError, std::nullopt);
        ReportError(message);
    }
    if (!_backend) {
        return;
    }
    // The settings are plain public fields, so handing them over each frame is what makes a change
    // during playback take effect.
    PushSettings();
    const Time& t = engine().time();
    const double dt = timeReference == VideoTimeReference::Freerun ? t.unscaledDeltaTime : t.deltaTime;
    Deliver(_backend->Advance(dt));
    // Asked after Deliver, as an error or a listener calling Stop may just have closed the video.
    if (targetTexture && isPrepared()) {
        _backend->CopyFrameTo(*targetTexture);
    }
}

// Seeking comes before playing so that playback starts at the wanted time, and listeners come
// last, so a Pause or Stop from one of them has the final word. An error ends the delivery before
// any other event of the same step is raised.
void VideoPlayer::Deliver(const VideoBackend::Events& events) {
    if (events.error) {
        _playWhenPrepared = false;
        _pendingTime.reset();
        ReportError(*events.error);
        return;
    }
    if (events.prepareCompleted) {
        if (_pendingTime) {
            _backend->Seek(*std::exchange(_pendingTime, std::nullopt));
        }
        if (std::exchange(_playWhenPrepared, false)) {
            _backend->Play();
        }
        prepareCompleted.Invoke(this);
    }
    for (int i = 0; i < events.loopPointsReached; ++i) {
        loopPointReached.Invoke(this);
    }
}

void VideoPlayer::ReportError(const std::string& message) {
    // A listener reports the failure in its own words; unheard, it must not pass silently.
    if (errorReceived.Empty()) {
        Log::Error("VideoPlayer '" + gameObject().Name() + "': " + message, this);
    }
    errorReceived.Invoke(this, message);
}

void VideoPlayer::RaiseError(const std::string& message) {
    _playWhenPrepared = false;
    // There is one slot only: a second failure before the next Update replaces the first.
    _pendingError = message;
}

}  // namespace obl
