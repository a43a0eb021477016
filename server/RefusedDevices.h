#pragma once
// Headsets refused for a wrong token, so the operator sees them: a headset
// with the wrong key never reports, and would otherwise be invisible. Kept in
// memory only (anyone can send these, so nothing of them reaches the
// database), at most a fixed number of ids, each for a day after it was last
// refused; when full, the one refused longest ago gives way.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace obl::server {

class RefusedDevices {
public:
    using Clock = std::chrono::steady_clock;

    struct Entry {
        std::string deviceId;
        std::string address;  ///< of the newest refused request
        std::string lastAt;   ///< reports' time format
        std::uint64_t count = 0;
    };

    explicit RefusedDevices(std::size_t maxIds = 1000, Clock::duration keep = std::chrono::hours(24));

    /// A request of `deviceId` (an acceptable id) from `address` refused at `at`.
    void Note(const std::string& deviceId, const std::string& address, const std::string& at,
              Clock::time_point now = Clock::now());

    /// The ids refused within the keep time, newest first.
    std::vector<Entry> List(Clock::time_point now = Clock::now());

private:
    struct Held {
        Entry entry;
        Clock::time_point last;
    };

    void ForgetOld(Clock::time_point now);

    const std::size_t _maxIds;
    const Clock::duration _keep;
    std::mutex _mutex;
    std::map<std::string, Held> _held;  // guarded by _mutex
};

}  // namespace obl::server
