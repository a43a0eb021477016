/*
 * Keeps the count of live connections within a limit by shutting one down when a newcomer exceeds
 * it. Open counts the newcomer, then EvictOne chooses by the state that Busy and Idle record;
 * Close removes the entry. Both counts leave out evicted connections, and one mutex guards
 * everything.
 */
#include "server/ConnectionTable.h"

#include <sys/socket.h>
#include <algorithm>
#include <tuple>

namespace obl::server {

ConnectionTable::ConnectionTable(unsigned limit) : _limit(std::max(limit, 1u)) {}

std::optional<std::string> ConnectionTable::Open(const void* key, const std::string& address, int fd,
                                                 Clock::time_point now) {
    std::lock_guard lock(_mutex);
    _open[key] = {address, fd, now, false, false};
    ++_livePerAddress[address];
    ++_live;
    // Each call adds one connection, so one eviction is enough: with limit 2, A holding two and B
    // arriving, A loses one. EvictOne relies on the lock held here.
    return _live > _limit ? EvictOne() : std::nullopt;
}

std::optional<std::string> ConnectionTable::EvictOne() {
    const auto biggest = std::max_element(_livePerAddress.begin(), _livePerAddress.end(),
                                          [](const auto& a, const auto& b) { return a.second < b.second; });
    if (biggest == _livePerAddress.end()) {
        return std::nullopt;
    }
    Connection* victim = nullptr;
    for (auto& [key, c] : _open) {
        if (c.evicted || c.address != biggest->first) {
            continue;
        }
        // false sorts before true, so idle goes before busy, then the older lastActive; the
        // newcomer itself is chosen when its address's other connections are all busy.
        if (victim == nullptr || std::tie(c.busy, c.lastActive) < std::tie(victim->busy, victim->lastActive)) {
            victim = &c;
        }
    }
    if (victim == nullptr) {
        return std::nullopt;
    }
    // The connection's thread sees its socket end and closes it; until then
    // it stays in the table, out of the counts.
    ::shutdown(victim->fd, SHUT_RDWR);
    victim->evicted = true;
    --_live;
    if (--biggest->second == 0) {
        _livePerAddress.erase(biggest);
    }
    return victim->address;
}

void ConnectionTable::Busy(const void* key) {
    std::lock_guard lock(_mutex);
    if (const auto it = _open.find(key); it != _open.end()) {
        it->second.busy = true;
    }
}

void ConnectionTable::Idle(const void* key, Clock::time_point now) {
    std::lock_guard lock(_mutex);
    if (const auto it = _open.find(key); it != _open.end()) {
        it->second.busy = false;
        it->second.lastActive = now;
    }
}

void ConnectionTable::Close(const void* key) {
    std::lock_guard lock(_mutex);
    const auto it = _open.find(key);
    if (it == _open.end()) {
        return;
    }
    // EvictOne already took an evicted entry out of both counts; subtracting it again would lower
    // them for connections still live.
    if (!it->second.evicted) {
        --_live;
        const auto count = _livePerAddress.find(it->second.address);
        if (count != _livePerAddress.end() && --count->second == 0) {
            _livePerAddress.erase(count);
        }
    }
    _open.erase(it);
}

}  // namespace obl::server
