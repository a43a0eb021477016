#pragma once
// Where the mixer's blocks go: a sound device, a file, nothing. Write is
// called on the audio thread (or on a test's thread when it pumps the mixer)
// and may block; a sink that stands for a device blocks until the device
// would want the next block, which paces the mixer to real time.

#include <span>

namespace obl {

class AudioSink {
public:
    virtual ~AudioSink() = default;
    /// Takes one interleaved block of `channels` per frame at `sampleRate`.
    virtual void Write(std::span<const float> block, int channels, int sampleRate) = 0;
};

}  // namespace obl
