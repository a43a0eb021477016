#pragma once
// The time a client has to send a whole request (headers and body) once its
// connection is open or its previous answer went out. A connection past it is
// shut down from here, so a client that sends nothing, or one byte now and
// then, holds neither a thread nor its socket for long.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

namespace obl::server {

class RequestDeadline {
public:
    explicit RequestDeadline(std::chrono::milliseconds limit);
    /// Stops the watch thread.
    ~RequestDeadline();
    RequestDeadline(const RequestDeadline&) = delete;
    RequestDeadline& operator=(const RequestDeadline&) = delete;

    /// Starts (or restarts) the clock of the connection `key` with socket `fd`.
    void Arm(const void* key, int fd);

    /// The request of `key` is in, or the connection is gone: no clock. The
    /// socket is never touched after this returns, so the caller may close it.
    void Disarm(const void* key);

    /// Connections shut down for being too slow so far.
    std::uint64_t CutCount() const;

private:
    struct Watch {
        int fd = -1;
        std::chrono::steady_clock::time_point deadline;
    };

    void Run();

    const std::chrono::milliseconds _limit;
    mutable std::mutex _mutex;
    std::condition_variable _wake;
    std::map<const void*, Watch> _watches;
    std::uint64_t _cut = 0;
    bool _stopping = false;
    std::thread _thread;
};

}  // namespace obl::server
