#include "media/video/VideoDecoder.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <utility>

#include "media/video/FramePlanes.h"

namespace obl::media {

namespace {

// Behind the clock by this much, the decoder starts skipping.
constexpr double CatchUpAfterSeconds = 0.25;
// A key frame at least this far ahead of the decoder is worth a jump.
constexpr double JumpGainSeconds = 0.5;
constexpr std::size_t MinPicturesAhead = 2;
constexpr std::size_t MaxPicturesAhead = 8;
// Decoded pictures that may wait for the converter beyond the converted ones,
// so that the codec's threads go on while the converter catches up.
constexpr std::size_t JobsAhead = 4;
// Sound is decoded this far ahead of the clock, reading past pictures if need be.
constexpr double AudioLeadSeconds = 0.5;

double FrameDuration(const MediaInfo& info) { return info.frameRate > 0.0 ? 1.0 / info.frameRate : 0.04; }

std::int64_t PictureIndex(const MediaInfo& info, double time) {
    return std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(time * info.frameRate + 0.5)));
}

}  // namespace

VideoDecoder::VideoDecoder(std::string path, Options options)
    : _path(std::move(path)), _options(options), _thread([this] { Run(); }) {}

VideoDecoder::~VideoDecoder() {
    RequestStop();
    _thread.join();
}

void VideoDecoder::RequestStop() {
    _cancel.store(true, std::memory_order_release);
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wakeDecoder.notify_all();
    _wakeConverter.notify_all();
}

VideoDecoder::Status VideoDecoder::status() const {
    std::lock_guard lock(_mutex);
    return Status{_info, _error, _ended};
}

void VideoDecoder::SetClock(double seconds) {
    bool soundDue = false;
    {
        // Under the lock, so that a decoder about to wait for the clock sees it move.
        std::lock_guard lock(_mutex);
        _clock.store(seconds);
        soundDue = seconds >= _soundDueAt;
    }
    // Every frame moves the clock; the decoder waits for it only for sound.
    if (soundDue) {
        _wakeDecoder.notify_one();
    }
}

void VideoDecoder::Seek(double seconds) {
    {
        std::lock_guard lock(_mutex);
        _seekTarget = seconds;
        ++_serial;
        for (auto& picture : _pictures) {
            if (!picture.rgba.empty() && _spare.size() < SpareCapacity()) {
                _spare.push_back(std::move(picture.rgba));
            }
        }
        _pictures.clear();
        _audio.clear();
        _audioSeconds = 0.0;
        _ended = false;
        _clock.store(seconds);
    }
    _wakeDecoder.notify_one();
    _wakeConverter.notify_one();
}

std::optional<DecodedPicture> VideoDecoder::TakePictureDueAt(double seconds) {
    std::optional<DecodedPicture> due;
    bool jobsWait = false;
    {
        std::lock_guard lock(_mutex);
        jobsWait = !_jobs.empty();
        while (!_pictures.empty() && _pictures.front().time <= seconds + 1e-6) {
            if (due && !due->rgba.empty() && _spare.size() < SpareCapacity()) {
                _spare.push_back(std::move(due->rgba));
            }
            if (due && _countingDropped.load(std::memory_order_relaxed)) {
                ++_dropped.late;
            }
            due = std::move(_pictures.front());
            _pictures.pop_front();
        }
    }
    if (due) {
        _wakeDecoder.notify_one();
        if (jobsWait) {
            _wakeConverter.notify_one();
        }
    }
    return due;
}

void VideoDecoder::Recycle(std::vector<std::uint8_t> buffer) {
    std::lock_guard lock(_mutex);
    if (!buffer.empty() && _spare.size() < SpareCapacity()) {
        _spare.push_back(std::move(buffer));
    }
}

void VideoDecoder::TakeAudio(std::deque<AudioChunk>& into) {
    std::lock_guard lock(_mutex);
    for (auto& chunk : _audio) {
        into.push_back(std::move(chunk));
    }
    _audio.clear();
    _audioSeconds = 0.0;
}

void VideoDecoder::SetOutputSize(int width, int height) {
    std::lock_guard lock(_mutex);
    _outputWidth = width;
    _outputHeight = height;
}

void VideoDecoder::Run() {
    pthread_setname_np(pthread_self(), "VideoDecoder");
    _converter = std::thread([this] { ConvertPictures(); });
    try {
        auto opened = MediaFile::Open(_path, _options.decoderThreads, &_cancel);
        if (opened.file) {
            Decode(*opened.file);
        } else {
            Fail(opened.error);
        }
    } catch (const std::exception& e) {
        Fail(e.what());
    } catch (...) {
        Fail("Unknown failure while decoding");
    }
    {
        std::lock_guard lock(_mutex);
        _decodingDone = true;
    }
    _wakeConverter.notify_one();
    _converter.join();
    // The file, its codec threads and the converter are gone by now.
    _finished.store(true, std::memory_order_release);
}

void VideoDecoder::ConvertPictures() {
    pthread_setname_np(pthread_self(), "VideoConvert");
    PictureScaler scaler;
    std::unique_lock lock(_mutex);
    for (;;) {
        // Converted pictures are what costs memory: at most Capacity() wait.
        _wakeConverter.wait(
            lock, [this] { return _stopping || _decodingDone || (!_jobs.empty() && _pictures.size() < Capacity()); });
        if (_stopping || _jobs.empty()) {
            return;
        }
        Job job = std::move(_jobs.front());
        _jobs.pop_front();
        if (job.serial != _serial) {
            // Of the place before a seek: room for the decoder.
            lock.unlock();
            _wakeDecoder.notify_one();
            lock.lock();
            continue;
        }
        if (!ConvertJob(scaler, job, lock)) {
            _error = scaler.error();
            _ended = true;
            return;
        }
    }
}

bool VideoDecoder::ConvertJob(PictureScaler& scaler, Job& job, std::unique_lock<std::mutex>& lock) {
    DecodedPicture picture;
    picture.width = _outputWidth;
    picture.height = _outputHeight;
    picture.time = job.time;
    picture.index = job.index;
    if (!_spare.empty()) {
        picture.rgba = std::move(_spare.back());
        _spare.pop_back();
    }
    _converting = true;
    lock.unlock();
    picture.planes = FramePlanes(job.frame);
    bool converted = true;
    if (picture.planes) {
        // The planes go to the renderer as they are, at the video's own size.
        picture.width = picture.planes->width;
        picture.height = picture.planes->height;
    } else {
        converted = scaler.Convert(*job.frame, picture.width, picture.height, picture.rgba);
    }
    job.frame.reset();
    lock.lock();
    _converting = false;
    if (!converted) {
        return false;
    }
    const std::size_t room = Capacity() + JobCapacity();
    _planeBytes = picture.planes ? picture.planes->sampleBytes() : 0;
    // A stale picture leaves room, and the first one in planes may make more.
    const bool decoderMayGoOn = job.serial != _serial || Capacity() + JobCapacity() > room;
    if (job.serial == _serial) {
        _pictures.push_back(std::move(picture));
        if (job.first) {
            _info = _probed;
        }
    } else if (!picture.rgba.empty() && _spare.size() < SpareCapacity()) {
        _spare.push_back(std::move(picture.rgba));
    }
    if (decoderMayGoOn) {
        lock.unlock();
        _wakeDecoder.notify_one();
        lock.lock();
    }
    return true;
}

void VideoDecoder::Decode(MediaFile& file) {
    if (!DecodeFirstPicture(file)) {
        return;
    }
    const MediaFile::AudioOut audioOut = [this](double seconds, std::span<const float> samples) {
        PushAudio(seconds, samples);
    };
    for (Work work = WaitForWork(file); work != Work::Stop; work = WaitForWork(file)) {
        if (work == Work::Sound) {
            if (!file.ReadAhead(audioOut)) {
                return Fail(file.error());
            }
            continue;
        }
        switch (file.DecodeNextPicture(audioOut)) {
            case MediaFile::Status::Picture:
                _decodedSinceSeek = true;
                OnPicture(file);
                break;
            case MediaFile::Status::End:
                // The last picture is shown even when the clock has passed it
                // (played or jumped to the very end): it stays on screen.
                if (_decodedSinceSeek && !_lastPictureShown && !Submit(file)) {
                    return;
                }
                MarkEnded();
                break;
            case MediaFile::Status::Failed:
                return Fail(file.error());
        }
    }
}

bool VideoDecoder::DecodeFirstPicture(MediaFile& file) {
    {
        std::lock_guard lock(_mutex);
        _outputWidth = file.info().width;
        _outputHeight = file.info().height;
        _probed = file.info();
    }
    const MediaFile::AudioOut audioOut = [this](double seconds, std::span<const float> samples) {
        PushAudio(seconds, samples);
    };
    switch (file.DecodeNextPicture(audioOut)) {
        case MediaFile::Status::Picture:
            break;
        case MediaFile::Status::End:
            // A video stream without one decodable picture is not a video.
            Fail(FfmpegErrorText(AVERROR_INVALIDDATA));
            return false;
        case MediaFile::Status::Failed:
            Fail(file.error());
            return false;
    }
    _decodedSinceSeek = true;
    return Submit(file, true);
}

VideoDecoder::Work VideoDecoder::WaitForWork(MediaFile& file) {
    std::unique_lock lock(_mutex);
    const auto pictureWanted = [this] { return !_ended && PicturesAhead() < Capacity() + JobCapacity(); };
    const auto soundWanted = [this, &file] { return file.WantsAudioUntil(_clock.load() + AudioLeadSeconds); };
    // Only this thread reads the file, so what it wants of the clock holds while it waits.
    const std::optional<double> soundUntil = file.AudioDecodedUntil();
    _soundDueAt = soundUntil ? *soundUntil - AudioLeadSeconds : std::numeric_limits<double>::infinity();
    _wakeDecoder.wait(lock, [&] { return _stopping || _seekTarget || pictureWanted() || soundWanted(); });
    if (_stopping) {
        return Work::Stop;
    }
    if (!_seekTarget) {
        return pictureWanted() ? Work::Picture : Work::Sound;
    }
    const double target = *std::exchange(_seekTarget, std::nullopt);
    _threadSerial = _serial;
    lock.unlock();
    // Should the jump fail, decoding goes on from where it is and the clock
    // rule still skips what comes before the target.
    file.SeekTo(target);
    file.SetSkipNonReference(false);
    _skipping = false;
    _lastPictureShown = false;
    _decodedSinceSeek = false;
    _countFrom = target;
    _lastIndex.reset();
    _stretch.reset();
    return Work::Picture;
}

void VideoDecoder::OnPicture(MediaFile& file) {
    const double time = file.PictureTime();
    const double clock = _clock.load();
    _lastPictureShown = false;
    const bool late = time + FrameDuration(file.info()) <= clock;
    NoteDropped(file.info(), time, late);
    if (late) {
        CatchUp(file, time, clock);
        return;
    }
    if (_skipping) {
        file.SetSkipNonReference(false);
        _skipping = false;
    }
    Submit(file);
}

void VideoDecoder::NoteDropped(const MediaInfo& info, double time, bool late) {
    if (time + 1e-6 < _countFrom || !_countingDropped.load(std::memory_order_relaxed)) {
        return;
    }
    const std::int64_t index = PictureIndex(info, time);
    const std::int64_t skipped = _lastIndex ? std::max<std::int64_t>(0, index - *_lastIndex - 1) : 0;
    _lastIndex = index;
    if (skipped > 0 || late) {
        const std::int64_t first = index - skipped;
        const std::int64_t last = late ? index : index - 1;
        _stretch = _stretch ? std::pair{_stretch->first, last} : std::pair{first, last};
    }
    std::lock_guard lock(_mutex);
    _dropped.skipped += static_cast<std::uint64_t>(skipped);
    _dropped.late += late ? 1 : 0;
    // A picture in time again ends the stretch.
    if (!late && _stretch) {
        if (!_dropped.firstStretch) {
            _dropped.firstStretch = _stretch;
        }
        _stretch.reset();
    }
}

VideoDecoder::Dropped VideoDecoder::dropped() const {
    std::lock_guard lock(_mutex);
    return _dropped;
}

void VideoDecoder::CatchUp(MediaFile& file, double pictureTime, double clock) {
    if (clock - pictureTime < CatchUpAfterSeconds) {
        return;
    }
    if (!_skipping) {
        file.SetSkipNonReference(true);
        _skipping = true;
    }
    const auto keyFrame = file.KeyFrameAtOrBefore(clock);
    if (keyFrame && *keyFrame > pictureTime + JumpGainSeconds) {
        file.SeekTo(clock);
    }
}

bool VideoDecoder::Submit(MediaFile& file, bool first) {
    Job job{file.ClonePicture(), file.PictureTime(), 0, _threadSerial, first};
    if (!job.frame) {
        Fail(FfmpegErrorText(AVERROR(ENOMEM)));
        return false;
    }
    job.index = PictureIndex(file.info(), job.time);
    {
        std::lock_guard lock(_mutex);
        if (_threadSerial != _serial) {
            return true;  // a seek came in meanwhile; this picture is of the old place
        }
        _jobs.push_back(std::move(job));
    }
    _wakeConverter.notify_one();
    _lastPictureShown = true;
    return true;
}

void VideoDecoder::PushAudio(double seconds, std::span<const float> samples) {
    const double duration = static_cast<double>(samples.size()) / MediaFile::AudioChannels / MediaFile::AudioSampleRate;
    std::lock_guard lock(_mutex);
    if (_threadSerial != _serial) {
        return;
    }
    _audio.push_back(AudioChunk{seconds, std::vector<float>(samples.begin(), samples.end())});
    _audioSeconds += duration;
    while (_audioSeconds > _options.audioBudgetSeconds && _audio.size() > 1) {
        _audioSeconds -=
            static_cast<double>(_audio.front().samples.size()) / MediaFile::AudioChannels / MediaFile::AudioSampleRate;
        _audio.pop_front();
    }
}

void VideoDecoder::MarkEnded() {
    std::lock_guard lock(_mutex);
    if (_threadSerial == _serial) {
        _ended = true;
    }
}

void VideoDecoder::Fail(std::string message) {
    std::lock_guard lock(_mutex);
    _error = std::move(message);
    _ended = true;
}

std::size_t VideoDecoder::PicturesAhead() const { return _pictures.size() + _jobs.size() + (_converting ? 1 : 0); }

// Besides the queue, one picture is on show and the target texture holds the
// store of the one before; all of them come back here in turn.
std::size_t VideoDecoder::SpareCapacity() const { return Capacity() + 2; }

std::size_t VideoDecoder::Capacity() const {
    const auto rgbaBytes =
        static_cast<std::size_t>(std::max(_outputWidth, 1)) * static_cast<std::size_t>(std::max(_outputHeight, 1)) * 4;
    const std::size_t bytes = _planeBytes > 0 ? _planeBytes : rgbaBytes;
    return std::clamp(_options.pictureBudget / bytes, MinPicturesAhead, MaxPicturesAhead);
}

// Pictures in their planes are handed on at once, so decoded ones waiting
// for the converter would only hold the codec's frames.
std::size_t VideoDecoder::JobCapacity() const { return _planeBytes > 0 ? 0 : JobsAhead; }

std::size_t VideoDecoder::picturesReady() const {
    std::lock_guard lock(_mutex);
    return _pictures.size();
}

}  // namespace obl::media
