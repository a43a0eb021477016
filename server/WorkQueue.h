#pragma once
// A fixed set of threads for work that may wait on the disk or the database
// (manifests that hash new files, report writes), so that the connection
// threads never block on it.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace obl::server {

class WorkQueue {
public:
    /// Starts `threads` (at least one) workers.
    explicit WorkQueue(int threads);
    /// Runs what is queued, then joins the workers (as Finish).
    ~WorkQueue();
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    /// Queues a job; it runs on one of the workers. False (and the job is
    /// dropped) once Finish has begun: the caller does the work itself.
    bool Post(std::function<void()> job);

    /// Lets the workers run every queued job, then joins them. Idempotent.
    void Finish();

private:
    void Run();

    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::function<void()>> _jobs;
    bool _finishing = false;
    std::vector<std::thread> _threads;
};

}  // namespace obl::server
