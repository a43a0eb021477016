#include "engine/FrameAlarm.h"

#include <condition_variable>
#include <mutex>

namespace obl {

namespace {

struct AlarmState {
    std::mutex mutex;
    std::condition_variable rung;
    // Guarded by mutex.
    bool ringing = false;
};

// Never destroyed: detached workers (a digest given up on) may ring while the
// process exits.
AlarmState& State() {
    static AlarmState& state = *new AlarmState;
    return state;
}

}  // namespace

void FrameAlarm::Ring() {
    AlarmState& s = State();
    {
        std::lock_guard lock(s.mutex);
        s.ringing = true;
    }
    s.rung.notify_one();
}

void FrameAlarm::WaitFor(std::chrono::duration<double> duration) {
    AlarmState& s = State();
    std::unique_lock lock(s.mutex);
    s.rung.wait_for(lock, duration, [&s] { return s.ringing; });
    s.ringing = false;
}

}  // namespace obl
