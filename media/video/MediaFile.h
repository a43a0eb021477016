#pragma once
// One opened video file: its container, the video decoder, the first audio
// track's decoder and the resampler to what the engine takes (float stereo
// samples at 48 kHz); pictures are converted by a PictureScaler. Used by one
// thread at a time, the decoder thread; nothing here touches the engine.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "media/video/FfmpegHandles.h"

namespace obl::media {

/// What probing a file tells.
struct MediaInfo {
    /// Seconds; 0 when the file does not say.
    double length = 0.0;
    /// Frames per second; 0 when unknown.
    double frameRate = 0.0;
    std::uint64_t frameCount = 0;
    int audioTrackCount = 0;
    int width = 0;
    int height = 0;
};

class MediaFile {
    struct Key {};

public:
    static constexpr int AudioChannels = 2;
    static constexpr int AudioSampleRate = 48000;

    /// Receives decoded audio: interleaved stereo floats starting at
    /// `seconds` of the video's time.
    using AudioOut = std::function<void(double seconds, std::span<const float> samples)>;

    struct Opened;
    /// Opens and probes `path`. `decoderThreads` 0 lets FFmpeg choose; `cancel`
    /// aborts blocking reads once set. On failure the text is FFmpeg's.
    static Opened Open(const std::string& path, int decoderThreads, const std::atomic<bool>* cancel);

    /// Made only by Open (the key is private).
    explicit MediaFile(Key);
    ~MediaFile();
    MediaFile(const MediaFile&) = delete;
    MediaFile& operator=(const MediaFile&) = delete;

    const MediaInfo& info() const { return _info; }

    enum class Status { Picture, End, Failed };
    /// Reads and decodes until the next picture (into `frame()`), the end of
    /// the file or a read error (`error()`). Audio met on the way goes to `audioOut`.
    Status DecodeNextPicture(const AudioOut& audioOut);
    /// Reads one packet ahead: sound is decoded at once, pictures are kept
    /// for DecodeNextPicture. Lets the sound run ahead of pictures that sit
    /// later in the file. False on a read error.
    bool ReadAhead(const AudioOut& audioOut);
    /// Whether the sound decoded so far ends before `seconds` and more can be
    /// read without holding too many pictures' packets.
    bool WantsAudioUntil(double seconds) const;
    /// How far the sound decoded so far reaches while more is wanted (then
    /// WantsAudioUntil holds for any later time); absent once no more is.
    std::optional<double> AudioDecodedUntil() const;
    /// The picture DecodeNextPicture produced last.
    const AVFrame& frame() const { return *_frame; }
    /// Its time in seconds from the start of the video.
    double PictureTime() const;
    /// The text of the failure that ended decoding.
    const std::string& error() const { return _error; }

    /// Moves to the key frame at or before `seconds`; decoding goes on from there.
    bool SeekTo(double seconds);
    /// The time of the key frame at or before `seconds`, if the file has an index.
    std::optional<double> KeyFrameAtOrBefore(double seconds) const;
    /// While catching up, skips decoding the pictures nothing else refers to.
    void SetSkipNonReference(bool skip);

    /// A new reference to the current picture, for converting elsewhere.
    FramePtr ClonePicture() const;

private:
    bool OpenStreams(int decoderThreads);
    void Probe();
    bool ReadPacket(const AudioOut& audioOut);
    // Feeds the decoder the next kept packet (or the end); false when none is left.
    bool FeedVideo();
    void DecodeAudio(const AVPacket* packet, const AudioOut& audioOut);
    bool EnsureResampler(const AVFrame& audio);
    double SecondsOf(std::int64_t timestamp, AVRational timeBase) const;

    FormatContextPtr _format;
    CodecContextPtr _video;
    CodecContextPtr _audio;
    FramePtr _frame;
    FramePtr _scratch;
    FramePtr _audioFrame;
    PacketPtr _packet;
    std::deque<PacketPtr> _videoPackets;
    std::size_t _videoPacketBytes = 0;
    bool _videoFlushed = false;
    ResamplerPtr _resampler;
    std::vector<float> _samples;
    int _videoStream = -1;
    int _audioStream = -1;
    std::int64_t _startTime = 0;  // in AV_TIME_BASE units
    bool _inputEnded = false;
    double _nextAudioTime = 0.0;
    MediaInfo _info;
    std::string _error;
};

struct MediaFile::Opened {
    std::unique_ptr<MediaFile> file;
    std::string error;
};

}  // namespace obl::media
