#pragma once
// Failed logins per client address: after `limit` failures within a window,
// the address is refused (429) until that window ends, without its
// credentials being checked, so guessing the token from one address goes at
// a few tries a minute. Other addresses are not affected. The memory is
// bounded: when it holds too many addresses, the oldest windows go first.

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace obl::server {

class LoginThrottle {
public:
    using Clock = std::chrono::steady_clock;

    LoginThrottle(unsigned limit, Clock::duration window);

    /// True while `address` is refused.
    bool Refuses(const std::string& address, Clock::time_point now = Clock::now());

    /// A failed login from `address`. True when this failure is the one that
    /// starts the refusal (the moment to say so in the log).
    bool Failed(const std::string& address, Clock::time_point now = Clock::now());

private:
    struct Window {
        Clock::time_point start;
        unsigned failures = 0;
    };

    void Forget(Clock::time_point now);

    const unsigned _limit;
    const Clock::duration _window;
    std::mutex _mutex;
    std::map<std::string, Window> _windows;  // guarded by _mutex
};

}  // namespace obl::server
