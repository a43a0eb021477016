/*
 * Counts failed logins per address in fixed windows that start with the first failure. Failed adds
 * to the count and Refuses only reads it, both on one map under the mutex, so an expired window
 * stays stored until Failed restarts it or Forget drops it.
 */
#include "server/LoginThrottle.h"

#include <algorithm>

namespace obl::server {

namespace {

constexpr std::size_t MaxAddresses = 10000;

}  // namespace

LoginThrottle::LoginThrottle(unsigned limit, Clock::duration window) : _limit(std::max(limit, 1u)), _window(window) {}

bool LoginThrottle::Refuses(const std::string& address, Clock::time_point now) {
    std::lock_guard lock(_mutex);
    const auto it = _windows.find(address);
    return it != _windows.end() && now - it->second.start < _window && it->second.failures >= _limit;
}

bool LoginThrottle::Failed(const std::string& address, Clock::time_point now) {
    std::lock_guard lock(_mutex);
    if (_windows.size() >= MaxAddresses && !_windows.contains(address)) {
        Forget(now);
    }
    auto& w = _windows[address];
    if (w.failures == 0 || now - w.start >= _window) {
        w = {now, 0};
    }
    // Equality makes this true once per window: with a limit of 3, the third failure returns true
    // and the fourth false.
    return ++w.failures == _limit;
}

// Called with _mutex held.
void LoginThrottle::Forget(Clock::time_point now) {
    std::erase_if(_windows, [&](const auto& entry) { return now - entry.second.start >= _window; });
    if (_windows.size() < MaxAddresses) {
        return;
    }
    // Still full of live windows: the oldest gives way.
    const auto oldest = std::min_element(_windows.begin(), _windows.end(),
                                         [](const auto& a, const auto& b) { return a.second.start < b.second.start; });
    _windows.erase(oldest);
}

}  // namespace obl::server
