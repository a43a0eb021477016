/*
 * Worker threads take jobs from the front of one deque, which _mutex guards together with
 * _finishing. Post appends and wakes one worker; Finish sets the flag, wakes them all and joins
 * them.
 */
#include "server/WorkQueue.h"

#include <algorithm>

namespace obl::server {

WorkQueue::WorkQueue(int threads) {
    for (int i = 0; i < std::max(threads, 1); ++i) {
        _threads.emplace_back([this] { Run(); });
    }
}

WorkQueue::~WorkQueue() { Finish(); }

bool WorkQueue::Post(std::function<void()> job) {
    std::lock_guard lock(_mutex);
    if (_finishing) {
        return false;
    }
    _jobs.push_back(std::move(job));
    _wake.notify_one();
    return true;
}

void WorkQueue::Finish() {
    {
        std::lock_guard lock(_mutex);
        _finishing = true;
    }
    _wake.notify_all();
    for (auto& thread : _threads) {
        if (thread.joinable()) {
            thread.join();
        }
    }
}

void WorkQueue::Run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [this] { return _finishing || !_jobs.empty(); });
            // Only an empty queue ends a worker, so jobs still waiting when Finish begins are run
            // first.
            if (_jobs.empty()) {
                return;
            }
            job = std::move(_jobs.front());
            _jobs.pop_front();
        }
        // Runs without the lock, so a job may take long or call Post itself.
        job();
    }
}

}  // namespace obl::server
