/*
 * Remembers devices by id, with their last address, last time and number of notes, and lists them
 * newest first. Note makes room when a new id arrives at the limit, List drops entries that
 * reached the keep time, and both work on one map under the mutex.
 */
#include "server/RefusedDevices.h"

#include <algorithm>

namespace obl::server {

RefusedDevices::RefusedDevices(std::size_t maxIds, Clock::duration keep)
    : _maxIds(std::max<std::size_t>(maxIds, 1)), _keep(keep) {}

void RefusedDevices::Note(const std::string& deviceId, const std::string& address, const std::string& at,
                          Clock::time_point now) {
    std::lock_guard lock(_mutex);
    // An id already held does not push another out; for a new one, expired entries go before the
    // oldest live one does.
    if (!_held.contains(deviceId) && _held.size() >= _maxIds) {
        ForgetOld(now);
        if (_held.size() >= _maxIds) {
            const auto oldest = std::min_element(
                _held.begin(), _held.end(), [](const auto& a, const auto& b) { return a.second.last < b.second.last; });
            _held.erase(oldest);
        }
    }
    auto& held = _held[deviceId];
    held.entry.deviceId = deviceId;
    held.entry.address = address;
    held.entry.lastAt = at;
    ++held.entry.count;
    held.last = now;
}

std::vector<RefusedDevices::Entry> RefusedDevices::List(Clock::time_point now) {
    std::vector<Held> held;
    {
        std::lock_guard lock(_mutex);
        ForgetOld(now);
        held.reserve(_held.size());
        for (const auto& [id, h] : _held) {
            held.push_back(h);
        }
    }
    // Sorts copies after the lock is released, so Note does not wait for it.
    std::sort(held.begin(), held.end(), [](const Held& a, const Held& b) { return a.last > b.last; });
    std::vector<Entry> entries;
    entries.reserve(held.size());
    for (auto& h : held) {
        entries.push_back(std::move(h.entry));
    }
    return entries;
}

// Called with _mutex held.
void RefusedDevices::ForgetOld(Clock::time_point now) {
    std::erase_if(_held, [&](const auto& entry) { return now - entry.second.last >= _keep; });
}

}  // namespace obl::server
