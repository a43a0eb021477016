#pragma once
// Where the mixer's blocks go: a sound device, a file, nothing. Write is
// called on the audio thread (or on a test's thread when it pumps the mixer)
// and may block; a sink that stands for a device blocks until the device
// would want the next block, which paces the mixer to real time.

#include <cstdint>
#include <span>

namespace obl {

class AudioSink {
public:
    virtual ~AudioSink() = default;
    /// Takes one interleaved block of `channels` per frame at `sampleRate`.
    virtual void Write(std::span<const float> block, int channels, int sampleRate) = 0;
    /// After the last block, on the audio thread as it ends: a sink that
    /// must finish something (a file's header) does it here, so that it
    /// never happens on the main thread.
    virtual void Finish() {}
    /// Blocks that came after the output had played everything before them
    /// (it ran dry, and a device would have played a gap). Any thread.
    virtual std::uint64_t lateBlocks() const { return 0; }
    /// Whether sound it was given could not be put out (a file that could
    /// not be written to its end). Any thread.
    virtual bool failed() const { return false; }
};

}  // namespace obl
