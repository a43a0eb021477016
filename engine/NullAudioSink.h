#pragma once
// A sink without a device: drops the blocks but takes them at the pace a
// device would, so sources play for as long as their clips last. Like a
// device it keeps one block queued while it plays the one before: Write
// returns when the block before this one has played out, so the next block
// has one block's time to arrive. A block that comes later is counted late,
// and the reckoning starts again from it, as a device does after running dry
// (a debugger's stop, a suspended process) instead of rushing to catch up.

#include <atomic>
#include <chrono>
#include <optional>

#include "engine/AudioSink.h"

namespace obl {

class NullAudioSink final : public AudioSink {
public:
    void Write(std::span<const float> block, int channels, int sampleRate) override;
    std::uint64_t lateBlocks() const override { return _late.load(std::memory_order_relaxed); }

private:
    // When the device would run dry; the first block starts the reckoning.
    std::optional<std::chrono::steady_clock::time_point> _due;
    std::atomic<std::uint64_t> _late{0};
};

}  // namespace obl
