/*
 * Paces its caller with one moving deadline and never reads the samples, only their count.
 */
#include "engine/NullAudioSink.h"

#include <thread>

namespace obl {

void NullAudioSink::Write(std::span<const float> block, int channels, int sampleRate) {
    using namespace std::chrono;
    if (channels <= 0 || sampleRate <= 0) {
        return;
    }
    const auto now = steady_clock::now();
    if (_due && *_due < now) {
        _late.fetch_add(1, std::memory_order_relaxed);
    }
    if (!_due || *_due < now) {
        _due = now;
    }
    const std::size_t frames = block.size() / static_cast<std::size_t>(channels);
    const double seconds = static_cast<double>(frames) / sampleRate;
    const auto length = duration_cast<steady_clock::duration>(duration<double>(seconds));
    // Waits for the old deadline, not the new one: with 480 frames at 48000 Hz, the first call
    // returns at once and the second about 10 ms after it.
    const auto starts = *_due;
    *_due += length;
    std::this_thread::sleep_until(starts);
}

}  // namespace obl
