#include "server/RequestDeadline.h"

#include <sys/socket.h>
#include <algorithm>

namespace obl::server {

RequestDeadline::RequestDeadline(std::chrono::milliseconds limit) : _limit(limit), _thread([this] { Run(); }) {}

RequestDeadline::~RequestDeadline() {
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wake.notify_all();
    _thread.join();
}

void RequestDeadline::Arm(const void* key, int fd) {
    std::lock_guard lock(_mutex);
    _watches[key] = {fd, std::chrono::steady_clock::now() + _limit};
}

void RequestDeadline::Disarm(const void* key) {
    std::lock_guard lock(_mutex);
    _watches.erase(key);
}

std::uint64_t RequestDeadline::CutCount() const {
    std::lock_guard lock(_mutex);
    return _cut;
}

void RequestDeadline::Run() {
    // Deadlines are checked a few times per limit: a slow client gets cut
    // somewhat after its time, never before.
    const auto step = std::clamp<std::chrono::milliseconds>(_limit / 4, std::chrono::milliseconds(20),
                                                            std::chrono::milliseconds(1000));
    std::unique_lock lock(_mutex);
    while (!_stopping) {
        _wake.wait_for(lock, step);
        const auto now = std::chrono::steady_clock::now();
        for (auto it = _watches.begin(); it != _watches.end();) {
            if (it->second.deadline <= now) {
                // The HTTP layer sees the connection end and closes it on its
                // own thread; the descriptor stays valid until it disarms.
                ::shutdown(it->second.fd, SHUT_RDWR);
                ++_cut;
                it = _watches.erase(it);
            } else {
                ++it;
            }
        }
    }
}

}  // namespace obl::server
