#pragma once
// A sink without a device: drops the blocks but takes them at the pace a
// device would, so sources play for as long as their clips last. Like a
// device it keeps one block queued while it plays the one before: Write
// returns when the block before this one has played out, so the next block
// has one block's time to arrive.

#include <chrono>
#include <optional>

#include "engine/AudioSink.h"

namespace obl {

class NullAudioSink final : public AudioSink {
public:
    void Write(std::span<const float> block, int channels, int sampleRate) override;

private:
    // When the device would run dry; the first block starts the reckoning.
    std::optional<std::chrono::steady_clock::time_point> _due;
};

}  // namespace obl
