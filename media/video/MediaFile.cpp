/*
 * Pulls packets out of a container and turns them into pictures and resampled sound.
 * DecodeNextPicture drives the work: it drains the video decoder, feeds it from a queue of kept
 * packets and reads the container only when that queue is empty. ReadPacket sorts what it reads,
 * queueing video packets and decoding sound on the spot, so ReadAhead can move the sound forward
 * while pictures wait in the queue. SeekTo drops the queue and both decoders' state, so nothing of
 * the old place is decoded afterwards.
 */
#include "media/video/MediaFile.h"

#include <cmath>
#include <mutex>

namespace obl::media {

namespace {

// AV_TIME_BASE_Q as a constant: the macro is a C compound literal.
constexpr AVRational kAvTimeBase{1, AV_TIME_BASE};

// FFmpeg polls this during blocking reads and gives up when it returns 1. The flag is read through
// the pointer each time, so it must be non-null and outlive the file. The acquire load pairs with
// the release store in VideoDecoder::RequestStop.
int InterruptRequested(void* cancel) {
    return static_cast<const std::atomic<bool>*>(cancel)->load(std::memory_order_acquire) ? 1 : 0;
}

// Errors reach the player as events; FFmpeg's own chatter about damaged
// input would only repeat them on stderr.
void QuietFfmpegLog() {
    static std::once_flag once;
    // The log level is global to the process, so setting it once covers every file, whichever
    // thread opens the first.
    std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
}

// A run of failed pictures this long without one good one ends decoding.
constexpr int MaxFailedPicturesInARow = 64;
// Compressed pictures read past while looking for sound; a file whose sound
// lies further away than this plays its pictures without waiting for it.
constexpr std::size_t MaxReadAheadBytes = 32u << 20;

// On failure the result is null and `error` holds the FFmpeg code; the handle frees a half-built
// context. The stream's parameters have to be copied in before avcodec_open2, which sets the
// decoder up from them.
CodecContextPtr OpenDecoder(const AVStream& stream, const AVCodec& codec, int threads, int& error) {
    CodecContextPtr context(avcodec_alloc_context3(&codec));
    if (!context) {
        error = AVERROR(ENOMEM);
        return nullptr;
    }
    error = avcodec_parameters_to_context(context.get(), stream.codecpar);
    if (error < 0) {
        return nullptr;
    }
    context->thread_count = threads;
    // Tells the decoder the unit of the packets' timestamps.
    context->pkt_timebase = stream.time_base;
    error = avcodec_open2(context.get(), &codec, nullptr);
    if (error < 0) {
        return nullptr;
    }
    return context;
}

}  // namespace

MediaFile::Opened MediaFile::Open(const std::string& path, int decoderThreads, const std::atomic<bool>* cancel) {
    QuietFfmpegLog();
    Opened result;
    auto file = std::make_unique<MediaFile>(Key{});
    AVFormatContext* context = avformat_alloc_context();
    if (!context) {
        result.error = FfmpegErrorText(AVERROR(ENOMEM));
        return result;
    }
    // Set before the input is opened, so that opening and probing can be cancelled too; this is
    // why the context is allocated by hand.
    context->interrupt_callback = {InterruptRequested, const_cast<std::atomic<bool>*>(cancel)};
    // On failure avformat_open_input frees the context itself.
    int rc = avformat_open_input(&context, path.c_str(), nullptr, nullptr);
    if (rc < 0) {
        result.error = FfmpegErrorText(rc);
        return result;
    }
    // From here the file owns the context, and the early returns below free it along with the
    // file.
    file->_format.reset(context);
    rc = avformat_find_stream_info(context, nullptr);
    if (rc < 0) {
        result.error = FfmpegErrorText(rc);
        return result;
    }
    if (!file->OpenStreams(decoderThreads)) {
        result.error = file->_error;
        return result;
    }
    file->Probe();
    result.file = std::move(file);
    return result;
}

MediaFile::MediaFile(Key) {}

MediaFile::~MediaFile() = default;

// A decodable video stream is required, sound is optional. Without sound _audio is null and
// _audioStream stays -1, which no packet's stream index matches.
bool MediaFile::OpenStreams(int decoderThreads) {
    const AVCodec* codec = nullptr;
    int rc = av_find_best_stream(_format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (rc < 0 || !codec) {
        _error = FfmpegErrorText(rc < 0 ? rc : AVERROR_DECODER_NOT_FOUND);
        return false;
    }
    _videoStream = rc;
    _video = OpenDecoder(*_format->streams[_videoStream], *codec, decoderThreads, rc);
    if (!_video) {
        _error = FfmpegErrorText(rc);
        return false;
    }
    const AVCodec* audioCodec = nullptr;
    // Naming the video stream as the related one makes FFmpeg prefer sound from the same program.
    rc = av_find_best_stream(_format.get(), AVMEDIA_TYPE_AUDIO, -1, _videoStream, &audioCodec, 0);
    if (rc >= 0 && audioCodec) {
        int audioError = 0;
        // A sound track that cannot be decoded leaves a silent video, not a broken one.
        _audio = OpenDecoder(*_format->streams[rc], *audioCodec, 1, audioError);
        _audioStream = _audio ? rc : -1;
    }
    // Allocated once and reused for every read: _scratch receives a new picture, _frame keeps the
    // last good one.
    _frame.reset(av_frame_alloc());
    _scratch.reset(av_frame_alloc());
    _audioFrame.reset(av_frame_alloc());
    _packet.reset(av_packet_alloc());
    if (!_frame || !_scratch || !_audioFrame || !_packet) {
        _error = FfmpegErrorText(AVERROR(ENOMEM));
        return false;
    }
    return true;
}

void MediaFile::Probe() {
    const AVStream& stream = *_format->streams[_videoStream];
    // Containers may start at a time other than zero; SecondsOf subtracts this, so the video's
    // time counts from 0.
    _startTime = _format->start_time != AV_NOPTS_VALUE ? _format->start_time : 0;
    // The container's duration is in units of AV_TIME_BASE, so 12500000 gives 12.5 seconds; the
    // stream's own duration, used as the fallback, is in the stream's time base.
    if (_format->duration > 0) {
        _info.length = static_cast<double>(_format->duration) / AV_TIME_BASE;
    } else if (stream.duration > 0) {
        _info.length = static_cast<double>(stream.duration) * av_q2d(stream.time_base);
    }
    const AVRational rate = av_guess_frame_rate(_format.get(), const_cast<AVStream*>(&stream), nullptr);
    if (rate.num > 0 && rate.den > 0) {
        _info.frameRate = av_q2d(rate);
    }
    if (stream.nb_frames > 0) {
        _info.frameCount = static_cast<std::uint64_t>(stream.nb_frames);
    } else {
        // An estimate when the container gives no count: 10 seconds at 29.97 frames per second is
        // 299.7, rounded to 300. An unknown length or rate gives 0.
        _info.frameCount = static_cast<std::uint64_t>(std::llround(_info.length * _info.frameRate));
    }
    for (unsigned i = 0; i < _format->nb_streams; ++i) {
        if (_format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            ++_info.audioTrackCount;
        }
    }
    _info.width = stream.codecpar->width;
    _info.height = stream.codecpar->height;
}

// Asks the decoder first, since it may still hold pictures from earlier packets, then feeds it a
// kept packet, and only then reads the file.
MediaFile::Status MediaFile::DecodeNextPicture(const AudioOut& audioOut) {
    int failedInARow = 0;
    for (;;) {
        const int rc = avcodec_receive_frame(_video.get(), _scratch.get());
        if (rc == 0) {
            // The previous picture stays until a new one is there, so the last
            // one can still be shown once the file has ended.
            av_frame_unref(_frame.get());
            av_frame_move_ref(_frame.get(), _scratch.get());
            return Status::Picture;
        }
        if (rc == AVERROR_EOF) {
            return Status::End;
        }
        // EAGAIN only means that the decoder wants more input, so it is not counted. Other errors
        // are, and the 64th within one call ends decoding; the count starts afresh with the next
        // call.
        if (rc != AVERROR(EAGAIN) && ++failedInARow >= MaxFailedPicturesInARow) {
            _error = FfmpegErrorText(rc);
            return Status::Failed;
        }
        if (FeedVideo()) {
            continue;
        }
        // The queue is empty and the decoder has already been told of the end, so no further
        // picture can come; without this the loop would read a file that has ended.
        if (_inputEnded) {
            return Status::End;
        }
        if (!ReadPacket(audioOut)) {
            return Status::Failed;
        }
    }
}

bool MediaFile::FeedVideo() {
    if (!_videoPackets.empty()) {
        AVPacket* packet = _videoPackets.front().get();
        // A damaged packet costs a picture, not the video: decoding goes on.
        if (avcodec_send_packet(_video.get(), packet) == AVERROR(EAGAIN)) {
            return true;  // the decoder has pictures to give first
        }
        // The byte count has to follow the queue, since AudioDecodedUntil holds it against the
        // limit. The size is read before pop_front frees the packet.
        _videoPacketBytes -= static_cast<std::size_t>(packet->size);
        _videoPackets.pop_front();
        return true;
    }
    if (_inputEnded && !_videoFlushed) {
        // A null packet makes the decoder give out the pictures it still holds back. The flag
        // keeps it from being sent twice; SeekTo clears it.
        avcodec_send_packet(_video.get(), nullptr);
        _videoFlushed = true;
        return true;
    }
    return false;
}

// After the end of the input this succeeds without reading, so false means a read error or lack of
// memory.
bool MediaFile::ReadAhead(const AudioOut& audioOut) { return _inputEnded || ReadPacket(audioOut); }

bool MediaFile::WantsAudioUntil(double seconds) const {
    const std::optional<double> until = AudioDecodedUntil();
    return until && *until < seconds;
}

std::optional<double> MediaFile::AudioDecodedUntil() const {
    // No more sound is wanted without a sound track, after the end of the input, or once 32 MiB of
    // video packets are waiting. That last limit keeps the search for sound from filling memory.
    if (!_audio || _inputEnded || _videoPacketBytes >= MaxReadAheadBytes) {
        return std::nullopt;
    }
    return _nextAudioTime;
}

// Reads one packet of whatever stream comes next. The end of the file is a success noted in
// _inputEnded; false leaves the reason in _error.
bool MediaFile::ReadPacket(const AudioOut& audioOut) {
    const int rc = av_read_frame(_format.get(), _packet.get());
    if (rc == AVERROR_EOF) {
        _inputEnded = true;
        if (_audio) {
            // The null packet drains the last sound out of the decoder.
            DecodeAudio(nullptr, audioOut);
        }
        return true;
    }
    if (rc < 0) {
        _error = FfmpegErrorText(rc);
        return false;
    }
    if (_packet->stream_index == _videoStream) {
        PacketPtr kept(av_packet_alloc());
        if (!kept) {
            _error = FfmpegErrorText(AVERROR(ENOMEM));
            return false;
        }
        // Moves the reference rather than the data, and leaves _packet blank for the next read.
        av_packet_move_ref(kept.get(), _packet.get());
        _videoPacketBytes += static_cast<std::size_t>(kept->size);
        _videoPackets.push_back(std::move(kept));
        return true;
    }
    if (_packet->stream_index == _audioStream) {
        DecodeAudio(_packet.get(), audioOut);
    }
    // av_read_frame hands over a reference that must be dropped, also for packets of streams that
    // are not used.
    av_packet_unref(_packet.get());
    return true;
}

void MediaFile::DecodeAudio(const AVPacket* packet, const AudioOut& audioOut) {
    // A packet the decoder refuses costs only its own sound; video decoding is not told.
    if (avcodec_send_packet(_audio.get(), packet) < 0) {
        return;
    }
    const AVRational timeBase = _format->streams[_audioStream]->time_base;
    while (avcodec_receive_frame(_audio.get(), _audioFrame.get()) == 0) {
        const AVFrame& audio = *_audioFrame;
        if (EnsureResampler(audio)) {
            // An upper bound that includes samples the resampler holds back, so the output always
            // fits. It counts samples per channel, hence the factor AudioChannels in the resize.
            const int capacity = swr_get_out_samples(_resampler.get(), audio.nb_samples);
            _samples.resize(static_cast<std::size_t>(std::max(capacity, 0)) * AudioChannels);
            auto* out = reinterpret_cast<std::uint8_t*>(_samples.data());
            const int made = swr_convert(_resampler.get(), &out, capacity,
                                         const_cast<const std::uint8_t**>(audio.extended_data), audio.nb_samples);
            // A timestamp sets the time anew; without one, the sound follows on from the last. For
            // example, 1024 samples at 2.0 s end at 2.0 + 1024 / 48000, about 2.021 s.
            if (made > 0 && audio.best_effort_timestamp != AV_NOPTS_VALUE) {
                _nextAudioTime = SecondsOf(audio.best_effort_timestamp, timeBase);
            }
            if (made > 0 && audioOut) {
                audioOut(_nextAudioTime,
                         std::span<const float>(_samples.data(), static_cast<std::size_t>(made) * AudioChannels));
                _nextAudioTime += static_cast<double>(made) / AudioSampleRate;
            }
        }
        av_frame_unref(_audioFrame.get());
    }
}

// Stored in _resampler only after swr_init succeeds, so a failure skips this frame's sound and is
// tried again with the next.
bool MediaFile::EnsureResampler(const AVFrame& audio) {
    if (_resampler) {
        return true;
    }
    SwrContext* context = nullptr;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    // FFmpeg 5.1 takes the layouts by non-const pointer but only reads them.
    if (swr_alloc_set_opts2(&context, &stereo, AV_SAMPLE_FMT_FLT, AudioSampleRate,
                            const_cast<AVChannelLayout*>(&audio.ch_layout), static_cast<AVSampleFormat>(audio.format),
                            audio.sample_rate, 0, nullptr) < 0) {
        return false;
    }
    ResamplerPtr resampler(context);
    if (swr_init(resampler.get()) < 0) {
        return false;
    }
    _resampler = std::move(resampler);
    return true;
}

double MediaFile::SecondsOf(std::int64_t timestamp, AVRational timeBase) const {
    return static_cast<double>(timestamp) * av_q2d(timeBase) - static_cast<double>(_startTime) / AV_TIME_BASE;
}

double MediaFile::PictureTime() const {
    const std::int64_t stamp = _frame->best_effort_timestamp;
    if (stamp == AV_NOPTS_VALUE) {
        // A picture without any timestamp is placed at the start of the video.
        return 0.0;
    }
    return SecondsOf(stamp, _format->streams[_videoStream]->time_base);
}

bool MediaFile::SeekTo(double seconds) {
    const AVStream& stream = *_format->streams[_videoStream];
    // The reverse of SecondsOf: 1.5 seconds with a start time of 500000 gives 2000000, which is
    // 180000 in a time base of 1/90000.
    const auto wanted = static_cast<std::int64_t>(std::llround(seconds * AV_TIME_BASE)) + _startTime;
    const std::int64_t stamp = av_rescale_q(wanted, kAvTimeBase, stream.time_base);
    if (av_seek_frame(_format.get(), _videoStream, stamp, AVSEEK_FLAG_BACKWARD) < 0) {
        // Leaves before the decoders and the queue are touched, so the caller can go on decoding
        // from them.
        return false;
    }
    // The decoders still hold data of the old place, and one that has been drained takes packets
    // again only after a flush.
    avcodec_flush_buffers(_video.get());
    if (_audio) {
        avcodec_flush_buffers(_audio.get());
    }
    _videoPackets.clear();
    _videoPacketBytes = 0;
    _videoFlushed = false;
    // Without this, a seek after the end of the file would read nothing more.
    _inputEnded = false;
    return true;
}

// Only looks the key frame up in the index and does not move the file, so a caller can judge
// whether a jump is worth it.
std::optional<double> MediaFile::KeyFrameAtOrBefore(double seconds) const {
    AVStream* stream = _format->streams[_videoStream];
    const auto wanted = static_cast<std::int64_t>(std::llround(seconds * AV_TIME_BASE)) + _startTime;
    const AVIndexEntry* entry = avformat_index_get_entry_from_timestamp(
        stream, av_rescale_q(wanted, kAvTimeBase, stream->time_base), AVSEEK_FLAG_BACKWARD);
    if (!entry) {
        return std::nullopt;
    }
    return SecondsOf(entry->timestamp, stream->time_base);
}

// The setting stays until it is changed; SeekTo does not reset it.
void MediaFile::SetSkipNonReference(bool skip) { _video->skip_frame = skip ? AVDISCARD_NONREF : AVDISCARD_DEFAULT; }

// Shares the picture's buffers instead of copying them. Null when memory runs out, which the
// caller has to check.
FramePtr MediaFile::ClonePicture() const { return FramePtr(av_frame_clone(_frame.get())); }

}  // namespace obl::media
