#pragma once
// The decoder thread of one video file: opens and probes the file, decodes
// the first picture and then keeps a few pictures ahead of the playback clock,
// plus the sound decoded along the way. A converter thread of its own turns
// pictures the renderers cannot take in their planes into RGBA meanwhile, so
// the codec never waits for the scaler.
// Pictures that would be shown after the clock has passed them are not
// converted; far behind the clock it skips pictures nothing refers to, or
// jumps to a later key frame.
//
// The main thread (FfmpegVideoBackend) owns it and meets the thread only
// through the members guarded by _mutex and the atomics. Destroying it stops
// the thread and joins it, also while the file is still being opened.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/PlanePicture.h"
#include "media/video/MediaFile.h"
#include "media/video/PictureScaler.h"

namespace obl::media {

/// One picture: in its planes at the video's own size where the renderers
/// take the layout as it is, else RGBA, rows from the bottom (as textures
/// keep them), at the output size.
struct DecodedPicture {
    std::shared_ptr<const PlanePicture> planes;
    std::vector<std::uint8_t> rgba;
    int width = 0;
    int height = 0;
    /// Seconds from the start of the video.
    double time = 0.0;
    std::int64_t index = 0;
};

/// Interleaved stereo floats at 48 kHz from `time` seconds on.
struct AudioChunk {
    double time = 0.0;
    std::vector<float> samples;
};

class VideoDecoder {
public:
    struct Options {
        /// Threads of the video codec; 0 lets FFmpeg choose by the core count.
        int decoderThreads = 0;
        /// Bytes of pictures kept ahead (at least two pictures), counted as
        /// they are kept: in their planes, or in RGBA once converted.
        std::size_t pictureBudget = 64u << 20;
        /// Seconds of sound kept ahead; older sound is dropped first.
        double audioBudgetSeconds = 2.0;
    };

    VideoDecoder(std::string path, Options options);
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    struct Status {
        /// Set once the file is probed and its first picture is decoded.
        std::optional<MediaInfo> info;
        /// Set when opening or decoding failed; the thread has then ended.
        std::optional<std::string> error;
        /// No picture is coming any more (until the next seek).
        bool ended = false;
    };
    Status status() const;

    /// Asks the thread to end soon without waiting for it (see finished()).
    void RequestStop();

    /// Where playback stands; pictures are wanted from here on.
    void SetClock(double seconds);
    /// Starts decoding again from `seconds`; pictures and sound decoded so
    /// far are dropped.
    void Seek(double seconds);
    /// The newest picture due at `seconds`, if one came since the last call;
    /// earlier ones are dropped.
    std::optional<DecodedPicture> TakePictureDueAt(double seconds);
    /// Hands a shown picture's memory back for the next one.
    void Recycle(std::vector<std::uint8_t> buffer);
    /// Moves the decoded sound over to `into`.
    void TakeAudio(std::deque<AudioChunk>& into);
    /// The size pictures are converted to from now on (by default the video's).
    void SetOutputSize(int width, int height);

    /// Pictures decoded and ready to be taken.
    std::size_t picturesReady() const;

    /// Pictures that never reached the screen while counting was on:
    /// `skipped` were never decoded (passed over to catch up with the clock),
    /// `late` were decoded after their time or passed over for a newer one.
    /// Pictures before a seek's target are neither.
    struct Dropped {
        std::uint64_t skipped = 0;
        std::uint64_t late = 0;
        /// The first stretch of pictures not shown, once it has ended: the
        /// numbers of its first and its last picture.
        std::optional<std::pair<std::int64_t, std::int64_t>> firstStretch;
    };
    Dropped dropped() const;
    /// Counting is for playback at normal speed: fast forward passes over
    /// pictures on purpose.
    void SetCountingDropped(bool counting) { _countingDropped.store(counting, std::memory_order_relaxed); }

    /// True once the thread has nothing left to do, so joining it does not wait.
    bool finished() const { return _finished.load(std::memory_order_acquire); }

private:
    // A picture on its way from the decoder thread to the converter thread.
    struct Job {
        FramePtr frame;
        double time = 0.0;
        std::int64_t index = 0;
        std::uint64_t serial = 0;
        bool first = false;
    };

    void Run();
    void Decode(MediaFile& file);
    void ConvertPictures();
    // Converts one job outside the lock; false on failure.
    bool ConvertJob(PictureScaler& scaler, Job& job, std::unique_lock<std::mutex>& lock);
    bool DecodeFirstPicture(MediaFile& file);
    enum class Work { Stop, Picture, Sound };
    // Waits for room in the queue, sound wanted ahead of the clock, a seek
    // (done here) or the stop.
    Work WaitForWork(MediaFile& file);
    void OnPicture(MediaFile& file);
    void CatchUp(MediaFile& file, double pictureTime, double clock);
    // Counts what went missing before this picture, and whether it is late.
    void NoteDropped(const MediaInfo& info, double time, bool late);
    // Hands the current picture to the converter; false when out of memory.
    bool Submit(MediaFile& file, bool first = false);
    std::size_t PicturesAhead() const;
    void PushAudio(double seconds, std::span<const float> samples);
    void MarkEnded();
    void Fail(std::string message);
    std::size_t Capacity() const;
    std::size_t SpareCapacity() const;
    std::size_t JobCapacity() const;

    const std::string _path;
    const Options _options;

    mutable std::mutex _mutex;
    // Each thread is woken only by what it waits for.
    std::condition_variable _wakeDecoder;
    std::condition_variable _wakeConverter;
    std::optional<MediaInfo> _probed;  // Guarded by _mutex.
    // Set once the first picture is converted: the video is prepared then.
    std::optional<MediaInfo> _info;        // Guarded by _mutex.
    std::deque<Job> _jobs;                 // Guarded by _mutex.
    bool _converting = false;              // Guarded by _mutex.
    bool _decodingDone = false;            // Guarded by _mutex.
    std::optional<std::string> _error;     // Guarded by _mutex.
    std::deque<DecodedPicture> _pictures;  // Guarded by _mutex.
    // Stores of shown pictures, reused so that large pictures are not
    // allocated and faulted in one by one.
    std::vector<std::vector<std::uint8_t>> _spare;  // Guarded by _mutex.
    std::deque<AudioChunk> _audio;                  // Guarded by _mutex.
    double _audioSeconds = 0.0;                     // Guarded by _mutex.
    std::optional<double> _seekTarget;              // Guarded by _mutex.
    std::uint64_t _serial = 0;                      // Guarded by _mutex.
    bool _ended = false;                            // Guarded by _mutex.
    int _outputWidth = 0;                           // Guarded by _mutex.
    int _outputHeight = 0;                          // Guarded by _mutex.
    // What the last picture handed on holds in its planes; 0 before the
    // first and while pictures are converted to RGBA.
    std::size_t _planeBytes = 0;  // Guarded by _mutex.
    // The clock from which the waiting decoder wants more sound: moving the
    // clock wakes it only then.
    double _soundDueAt = 0.0;  // Guarded by _mutex.
    bool _stopping = false;    // Guarded by _mutex.
    Dropped _dropped;          // Guarded by _mutex.

    // Read by FFmpeg's interrupt callback inside blocking reads.
    std::atomic<bool> _cancel{false};
    std::atomic<double> _clock{0.0};
    std::atomic<bool> _finished{false};
    std::atomic<bool> _countingDropped{true};

    // Decoder thread only.
    std::uint64_t _threadSerial = 0;
    bool _lastPictureShown = false;
    bool _decodedSinceSeek = false;
    bool _skipping = false;
    // Where counting starts again after a seek, the last picture decoded
    // since, and the stretch of pictures not shown that is still going on.
    double _countFrom = 0.0;
    std::optional<std::int64_t> _lastIndex;
    std::optional<std::pair<std::int64_t, std::int64_t>> _stretch;

    std::thread _converter;  // started and joined by the decoder thread
    std::thread _thread;     // last: starts once everything above exists
};

}  // namespace obl::media
