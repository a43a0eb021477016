/*
 * Plays a video by moving a clock and asking a decoder thread for what is due at it. Prepare
 * starts the decoder; each Advance then checks it for an error, adopts the file's info once that
 * arrives, moves the clock and takes the due picture and sound. CopyFrameTo is a separate step
 * that puts the current picture into a texture. Close retires the decoder instead of joining it,
 * and a later Advance or the destructor disposes of it.
 */
#include "media/video/FfmpegVideoBackend.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#include "engine/Log.h"
#include "engine/RenderTexture.h"
#include "engine/ThreadCheck.h"
#include "media/video/PictureCopy.h"

namespace obl::media {

namespace {

// Sound this far behind the clock was never heard (a jump, fast forward):
// it is dropped instead of played late.
constexpr double StaleAudioSeconds = 0.2;

std::uint64_t FramesOf(const AudioChunk& chunk) { return chunk.samples.size() / MediaFile::AudioChannels; }

}  // namespace

FfmpegVideoBackend::FfmpegVideoBackend(VideoDecoder::Options options) : _options(options) {}

FfmpegVideoBackend::~FfmpegVideoBackend() {
    // Has no effect after Close, which reported already and left the state Closed, so a video is
    // not tallied twice.
    ReportPictures();
    // Ask every thread to stop first, so that they wind down side by side.
    if (_decoder) {
        _decoder->RequestStop();
    }
    for (auto& decoder : _retired) {
        decoder->RequestStop();
    }
}

VideoPlayer::BackendFactory FfmpegVideoBackend::Factory(VideoDecoder::Options options) {
    return [options] { return std::make_unique<FfmpegVideoBackend>(options); };
}

void FfmpegVideoBackend::InstallAsDefault(VideoDecoder::Options options) {
    VideoPlayer::SetDefaultBackendFactory(Factory(options));
}

void FfmpegVideoBackend::Prepare(const std::string& url) {
    OBL_ASSERT_MAIN_THREAD();
    // The same url, open or still opening, carries on untouched; after Close or a failure it is
    // opened anew.
    if (_state != State::Closed && url == _url) {
        return;
    }
    Close();
    _url = url;
    _decoder = std::make_unique<VideoDecoder>(PathOfUrl(url), _options);
    // A new decoder has to be told, as SetPlaybackSpeed reaches only the decoder that exists when
    // it is called.
    _decoder->SetCountingDropped(_speed == 1.0f);
    _state = State::Preparing;
}

void FfmpegVideoBackend::Close() {
    OBL_ASSERT_MAIN_THREAD();
    // Comes first: it needs the state, the decoder and the shown count, which the lines below
    // reset.
    ReportPictures();
    Retire();
    _state = State::Closed;
    _info = {};
    _time = 0.0;
    _playing = false;
    // _pictureNumber is not reset with it: starting over, it could equal _placedNumber, and the
    // next video's picture would pass for one already in the texture.
    _picture.reset();
    _pictureHandedOver = false;
    _refetching = false;
    _audio.clear();
    _audioFramesPlayed = 0;
    _picturesShown = 0;
    _stretchWarned = false;
}

void FfmpegVideoBackend::SetPlaybackSpeed(float speed) {
    _speed = speed;
    if (_decoder) {
        _decoder->SetCountingDropped(speed == 1.0f);
    }
}

PictureCounts FfmpegVideoBackend::pictureCounts() const {
    if (!_decoder) {
        return {};
    }
    const VideoDecoder::Dropped dropped = _decoder->dropped();
    return {_picturesShown, dropped.skipped, dropped.late};
}

std::string FfmpegVideoBackend::VideoName() const { return std::filesystem::path(PathOfUrl(_url)).filename().string(); }

void FfmpegVideoBackend::WarnOfStretch() {
    if (_stretchWarned) {
        return;
    }
    const std::optional<std::pair<std::int64_t, std::int64_t>> stretch = _decoder->dropped().firstStretch;
    if (!stretch) {
        return;
    }
    _stretchWarned = true;
    Log::Warning("obl: video " + VideoName() + " fell behind: pictures " + std::to_string(stretch->first) + " to " +
                 std::to_string(stretch->second) + " were not shown");
}

void FfmpegVideoBackend::ReportPictures() {
    if (_state != State::Prepared || !_decoder) {
        return;
    }
    const PictureCounts counts = pictureCounts();
    Log::Info("obl: video " + VideoName() + ": " + PictureTally::Describe(counts));
    PictureTally::Add(VideoName(), counts);
}

void FfmpegVideoBackend::Play() {
    if (isPrepared()) {
        _playing = true;
    }
}

void FfmpegVideoBackend::Seek(double seconds) {
    OBL_ASSERT_MAIN_THREAD();
    if (!isPrepared()) {
        return;
    }
    _time = std::clamp(seconds, 0.0, std::max(_info.length, 0.0));
    _decoder->Seek(_time);
    // Chunks taken before the jump belong to the old position. After a jump back from 60 to 10
    // seconds, one at 60 would sit at the front and hold up the sound until the clock got there.
    _audio.clear();
}

std::int64_t FfmpegVideoBackend::frame() const {
    if (!isPrepared() || !_picture) {
        return -1;
    }
    if (_info.frameCount == 0) {
        return _picture->index;
    }
    return std::min(_picture->index, static_cast<std::int64_t>(_info.frameCount) - 1);
}

VideoBackend::Events FfmpegVideoBackend::Advance(double seconds) {
    OBL_ASSERT_MAIN_THREAD();
    Events events;
    ReapRetired();
    if (!_decoder) {
        return events;
    }
    const VideoDecoder::Status status = _decoder->status();
    if (status.error) {
        Fail(*status.error, events);
        return events;
    }
    if (_state == State::Preparing) {
        if (!status.info) {
            return events;
        }
        _info = *status.info;
        _state = State::Prepared;
        events.prepareCompleted = true;
    }
    // Still false in the call that completes preparing, since Play does nothing before that.
    // Picture and sound are looked for below even when paused, so a seek shows its picture without
    // playing.
    if (_playing) {
        AdvancePlayback(seconds * _speed, status.ended, events);
    }
    TakeDuePicture();
    PlayDueAudio();
    WarnOfStretch();
    return events;
}

void FfmpegVideoBackend::AdvancePlayback(double seconds, bool decoderEnded, Events& events) {
    _time += std::max(seconds, 0.0);
    const double end = EndTime(decoderEnded);
    if (_time < end) {
        _decoder->SetClock(_time);
        return;
    }
    // With an end at 10, a step of 21 from 9.5 gives 30.5: three loop points, and the clock goes
    // on at 0.5. An end of 0 is kept out of the division.
    if (_looping && end > 0.0) {
        const double wraps = std::floor(_time / end);
        events.loopPointsReached = static_cast<int>(wraps);
        _time -= wraps * end;
        _decoder->Seek(_time);
        _audio.clear();
        return;
    }
    events.loopPointsReached = 1;
    _time = end;
    _playing = false;
    _decoder->SetClock(_time);
}

double FfmpegVideoBackend::EndTime(bool decoderEnded) const {
    if (_info.length > 0.0) {
        return _info.length;
    }
    // A file that does not tell its length ends after its last picture.
    if (decoderEnded && _picture) {
        // The last picture stays for its own duration: at 25 frames a second, one at 9.96 ends at
        // 10.
        return _picture->time + (_info.frameRate > 0.0 ? 1.0 / _info.frameRate : 0.0);
    }
    // No end is known yet, so the clock stays below it and playback neither loops nor stops.
    return std::numeric_limits<double>::infinity();
}

void FfmpegVideoBackend::TakeDuePicture() {
    auto due = _decoder->TakePictureDueAt(_time);
    if (!due) {
        return;
    }
    if (_picture) {
        // After a hand-over this is the store the texture held before, not the picture's own.
        _decoder->Recycle(std::move(_picture->rgba));
    }
    _picture = std::move(due);
    ++_pictureNumber;
    ++_picturesShown;
    _pictureHandedOver = false;
    _refetching = false;
}

bool FfmpegVideoBackend::CopyFrameTo(RenderTexture& target) {
    OBL_ASSERT_MAIN_THREAD();
    if (!isPrepared() || !_picture) {
        return false;
    }
    // Read before Create, which would hide the difference: a texture just created holds no
    // picture, even if its address and the picture number match the last placing.
    const bool fresh = !target.IsCreated();
    if (!target.Create()) {
        return false;
    }
    if (!fresh && &target == _placedIn && _placedNumber == _pictureNumber) {
        return true;
    }
    if (_picture->planes) {
        // Shared, not handed over: any number of textures may show it.
        target.SetPlanes(_picture->planes);
        _placedIn = &target;
        _placedNumber = _pictureNumber;
        return true;
    }
    if (_pictureHandedOver) {
        // The picture went into another texture, or into this one before it
        // was released: have the decoder bring it again.
        if (!_refetching) {
            // Asked once until a new picture arrives; seeking again on each call could restart the
            // decoder before it delivers.
            _refetching = true;
            _decoder->Seek(_time);
        }
        return false;
    }
    if (_picture->width != target.width() || _picture->height != target.height()) {
        // Meant for pictures decoded from now on; the current one is still sampled to fit below.
        _decoder->SetOutputSize(target.width(), target.height());
    }
    const Placed placed = PlacePicture(*_picture, target);
    if (placed == Placed::No) {
        return false;
    }
    // A copied picture keeps its pixels and can fill further textures; one handed over cannot.
    _pictureHandedOver = placed == Placed::HandedOver;
    _placedIn = &target;
    _placedNumber = _pictureNumber;
    return true;
}

void FfmpegVideoBackend::PlayDueAudio() {
    _decoder->TakeAudio(_audio);
    while (!_audio.empty()) {
        AudioChunk& chunk = _audio.front();
        const std::uint64_t frames = FramesOf(chunk);
        const double chunkEnd = chunk.time + static_cast<double>(frames) / MediaFile::AudioSampleRate;
        if (chunkEnd <= _time - StaleAudioSeconds) {
            _audio.pop_front();
            continue;
        }
        if (chunk.time >= _time) {
            return;
        }
        // At clock 1.0, a chunk of 1024 frames from 0.984375 has 750 due; the other 274 stay, now
        // starting at 1.0. Rounding up makes at least one frame due whenever the chunk starts
        // before the clock.
        const auto dueFrames = std::min<std::uint64_t>(
            frames, static_cast<std::uint64_t>(std::ceil((_time - chunk.time) * MediaFile::AudioSampleRate)));
        const std::size_t dueSamples = dueFrames * MediaFile::AudioChannels;
        if (_audioOut) {
            _audioOut(std::span<const float>(chunk.samples.data(), dueSamples));
        }
        _audioFramesPlayed += dueFrames;
        if (dueFrames == frames) {
            _audio.pop_front();
            continue;
        }
        chunk.samples.erase(chunk.samples.begin(), chunk.samples.begin() + static_cast<std::ptrdiff_t>(dueSamples));
        chunk.time += static_cast<double>(dueFrames) / MediaFile::AudioSampleRate;
        return;
    }
}

void FfmpegVideoBackend::Fail(std::string message, Events& events) {
    // Retires the decoder too, so the next Advance returns early and the error is reported once.
    Close();
    events.error = std::move(message);
}

void FfmpegVideoBackend::Retire() {
    if (!_decoder) {
        return;
    }
    _decoder->RequestStop();
    // The move leaves _decoder null, which the other methods test for.
    _retired.push_back(std::move(_decoder));
}

void FfmpegVideoBackend::ReapRetired() {
    // Only finished decoders are destroyed here, so joining their threads does not hold up the
    // main thread.
    std::erase_if(_retired, [](const std::unique_ptr<VideoDecoder>& decoder) { return decoder->finished(); });
}

}  // namespace obl::media
