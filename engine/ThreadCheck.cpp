#include "engine/ThreadCheck.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace obl {

namespace {
// Written by the engine on its own thread, read by whichever thread asks: an
// atomic, so asking from the wrong thread is itself no data race.
std::atomic<std::thread::id>& Owner() {
    static std::atomic<std::thread::id> owner;
    return owner;
}
}  // namespace

bool MainThread::IsCurrent() {
    const std::thread::id owner = Owner().load(std::memory_order_acquire);
    return owner == std::thread::id() || owner == std::this_thread::get_id();
}

void MainThread::Check(const std::source_location& where) {
    if (IsCurrent()) {
        return;
    }
    std::ostringstream threads;
    threads << "main thread " << Owner().load(std::memory_order_acquire) << ", called on "
            << std::this_thread::get_id();
    // Straight to stderr, not through the log: a sink may itself be what the
    // wrong thread is about to break.
    std::fprintf(stderr, "%s:%u: %s is main thread only (%s)\n", where.file_name(), where.line(), where.function_name(),
                 threads.str().c_str());
    std::fflush(stderr);
    std::abort();
}

void MainThread::Set(std::thread::id owner) { Owner().store(owner, std::memory_order_release); }

}  // namespace obl
