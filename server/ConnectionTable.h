#pragma once
// The open connections by client address, for the two limits that keep one
// client from locking the fleet out: how many connections one address may
// hold (enforced by the HTTP library at accept), and what gives way when the
// server is full: the idlest connection of the address that holds the most,
// so a new headset gets in while the hog loses one of its own.
//
// Idle means no request in progress (a client still sending its headers, or
// waiting between requests); among those the one whose last request ended
// longest ago. Evicting shuts the socket down under the table's lock, and a
// connection leaves the table before the library closes its socket, so a
// descriptor is never touched after it could have been reused.

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace obl::server {

class ConnectionTable {
public:
    using Clock = std::chrono::steady_clock;

    /// At most `limit` (at least 1) connections are kept open.
    explicit ConnectionTable(unsigned limit);

    /// A new connection from `address` with socket `fd`. When the table is
    /// over its limit, the idlest connection of the address holding the most
    /// is shut down; its address is returned.
    std::optional<std::string> Open(const void* key, const std::string& address, int fd,
                                    Clock::time_point now = Clock::now());
    /// A request of `key` has begun.
    void Busy(const void* key);
    /// The request of `key` has been answered.
    void Idle(const void* key, Clock::time_point now = Clock::now());
    /// The connection is gone; its socket is not touched after this returns.
    void Close(const void* key);

private:
    struct Connection {
        std::string address;
        int fd = -1;
        Clock::time_point lastActive;
        bool busy = false;
        bool evicted = false;
    };

    std::optional<std::string> EvictOne();

    const unsigned _limit;
    std::mutex _mutex;
    // Guarded by _mutex.
    std::map<const void*, Connection> _open;
    std::map<std::string, unsigned> _livePerAddress;
    unsigned _live = 0;
};

}  // namespace obl::server
