#pragma once
// A sound held in memory: interleaved float samples, frame by frame. Created
// with Create and shared (std::shared_ptr) between whoever made it and the
// sources that play it; the audio thread reads the samples while a source
// plays, so the sample buffer is guarded by the clip's own lock.
//
// "Samples" in this API count frames (one value per channel), as the engine's
// clip length does: a stereo clip of 100 samples holds 200 floats.

#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace obl {

class AudioClip {
public:
    /// A silent clip of `lengthSamples` frames. Returns nullptr (error logged)
    /// when the length, channel count or frequency is not positive.
    static std::shared_ptr<AudioClip> Create(std::string name, int lengthSamples, int channels, int frequency,
                                             bool stream);

    AudioClip(const AudioClip&) = delete;
    AudioClip& operator=(const AudioClip&) = delete;

    const std::string& name() const { return _name; }
    int channels() const { return _channels; }
    int frequency() const { return _frequency; }
    /// Length in frames.
    int samples() const { return _samples; }
    /// Whether the clip was created as streamed (kept for callers; playback
    /// treats both kinds alike).
    bool stream() const { return _stream; }
    /// Length in seconds.
    float length() const { return static_cast<float>(_samples) / static_cast<float>(_frequency); }

    /// Writes interleaved `data` starting at frame `offsetSamples`. Refused
    /// (false, error logged, clip unchanged) when the offset is outside the
    /// clip, `data` is not whole frames, or it runs past the end.
    bool SetData(std::span<const float> data, int offsetSamples);
    /// Reads interleaved samples starting at frame `offsetSamples` into `data`;
    /// refused like SetData (then `data` is left untouched).
    bool GetData(std::span<float> data, int offsetSamples) const;

    /// Adds the clip, read from frame `position` on in steps of `step` clip
    /// frames per output frame (linear interpolation), times `gain`, into the
    /// interleaved `block` of `channels` per frame, and advances `position`.
    /// A mono clip goes to both sides; the first two clip channels go to the
    /// first two output channels (summed for a mono output), further ones are
    /// dropped. With `loop` the read wraps to the start; without it, returns
    /// false once the end is reached (the rest of the block stays as it was).
    /// Audio thread; no allocation.
    bool MixInto(std::span<float> block, int channels, double& position, double step, float gain, bool loop) const;
    /// Moves a play position by `frames`; wraps with `loop`, else returns
    /// false once it is at or past the end.
    bool Advance(double& position, double frames, bool loop) const;

private:
    AudioClip(std::string name, int lengthSamples, int channels, int frequency, bool stream);
    bool Fits(std::size_t count, int offsetSamples, const char* what) const;
    // Left/right of one frame (mono on both); _mutex held.
    void FrameAt(std::size_t frame, float& left, float& right) const;

    std::string _name;
    int _channels;
    int _frequency;
    int _samples;
    bool _stream;
    mutable std::mutex _mutex;
    std::vector<float> _data;
};

}  // namespace obl
