/*
 * Keeps a start time and a byte sum per thread: Start resets both, AddBytes adds to the sum, and
 * Finish hands them out and clears them.
 */
#include "server/RequestMeter.h"

namespace obl::server {

namespace {

struct State {
    std::optional<std::chrono::steady_clock::time_point> start;
    std::uint64_t bytes = 0;
};

thread_local State current;

}  // namespace

void RequestMeter::Start() {
    current.start = std::chrono::steady_clock::now();
    current.bytes = 0;
}

void RequestMeter::AddBytes(std::uint64_t bytes) { current.bytes += bytes; }

RequestMeter::Reading RequestMeter::Finish() {
    Reading reading;
    if (current.start) {
        reading.elapsed =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - *current.start);
    }
    reading.bytes = current.bytes;
    // Without this, a later request on the thread that is logged without Start would report this
    // one's time and bytes.
    current = State{};
    return reading;
}

}  // namespace obl::server
