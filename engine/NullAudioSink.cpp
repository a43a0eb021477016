#include "engine/NullAudioSink.h"

#include <thread>

namespace obl {

void NullAudioSink::Write(std::span<const float> block, int channels, int sampleRate) {
    using namespace std::chrono;
    if (channels <= 0 || sampleRate <= 0) {
        return;
    }
    const auto now = steady_clock::now();
    // After a stall (debugger, suspended process) start afresh instead of
    // rushing to catch up.
    if (!_due || *_due < now - milliseconds(200)) {
        _due = now;
    }
    const double seconds = static_cast<double>(block.size() / static_cast<std::size_t>(channels)) / sampleRate;
    const auto length = duration_cast<steady_clock::duration>(duration<double>(seconds));
    const auto starts = *_due;
    *_due += length;
    std::this_thread::sleep_until(starts);
}

}  // namespace obl
