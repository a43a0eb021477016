#pragma once
// One computation shared by the callers that want a result no older than
// their own call: a caller waits for the run that starts after it arrived
// (or starts it), and every caller arriving during a run shares the next.
// Eight browsers asking for the status page at once cost two builds of the
// fleet, not eight, and the memory of at most one build in flight.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "base/Result.h"
#include "base/ScopeExit.h"

namespace obl::server {

template <typename T, typename E>
class FreshResult {
public:
    /// A result of `compute` (a Result<T, E>) begun after this call; the
    /// failure of the run that would have served the caller is its answer.
    template <typename Compute>
    Result<std::shared_ptr<const T>, E> Get(Compute&& compute) {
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
            std::optional<E> failure;
            {
                // The callers waiting are woken however the run ends.
                const ScopeExit finished([&] {
                    lock.lock();
                    _running = false;
                    _done.notify_all();
                });
                auto computed = compute();
                if (computed) {
                    result = std::make_shared<const T>(std::move(*computed));
                } else {
                    failure = std::move(computed).error();
                }
            }
            if (failure) {
                return Unexpected(std::move(*failure));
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
