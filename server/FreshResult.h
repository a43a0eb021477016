#pragma once
// One computation shared by the callers that want a result no older than
// their own call: a caller waits for the run that starts after it arrived
// (or starts it), and every caller arriving during a run shares the next.
// Eight browsers asking for the status page at once cost two builds of the
// fleet, not eight, and the memory of at most one build in flight.

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>

namespace obl::server {

template <typename T>
class FreshResult {
public:
    /// A result of `compute` begun after this call; an exception of the run
    /// that would have served the caller is thrown to it.
    template <typename Compute>
    std::shared_ptr<const T> Get(Compute&& compute) {
        std::unique_lock lock(_mutex);
        const std::uint64_t wanted = _started + 1;
        while (_finished < wanted) {
            if (_running) {
                _done.wait(lock);
                continue;
            }
            _running = true;
            const std::uint64_t run = ++_started;
            // Nobody asks for the older result any more: its memory goes
            // once the callers still rendering it are done.
            _result.reset();
            lock.unlock();
            std::shared_ptr<const T> result;
            std::exception_ptr failure;
            try {
                result = std::make_shared<const T>(compute());
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            _running = false;
            _done.notify_all();
            if (failure) {
                std::rethrow_exception(failure);
            }
            _result = std::move(result);
            _finished = run;
        }
        return _result;
    }

private:
    std::mutex _mutex;
    std::condition_variable _done;
    // Guarded by _mutex.
    std::shared_ptr<const T> _result;
    std::uint64_t _started = 0;
    std::uint64_t _finished = 0;
    bool _running = false;
};

}  // namespace obl::server
