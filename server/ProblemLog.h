#pragma once
// Warnings for the operator that a client can cause at will (the HTTP
// layer's messages, requests refused for their token), held to one line per
// kind a minute: a client that is refused again and again, or a flood of
// broken connections, must not bury the log. A message is cut to a line's
// worth; the next line of its kind says how many were left out.

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace obl::server {

class AccessLog;

class ProblemLog {
public:
    using Clock = std::chrono::steady_clock;

    /// `log` must outlive this.
    explicit ProblemLog(AccessLog& log, Clock::duration every = std::chrono::minutes(1));

    /// Logs `text` as a warning unless a message of its kind went out within
    /// the interval; `now` for tests.
    void Warn(std::string_view text, Clock::time_point now = Clock::now());
    /// As Warn, with the whole text as its kind: each distinct message (a
    /// path that is not served, a broken listing) once per interval.
    void WarnDistinct(std::string_view text, Clock::time_point now = Clock::now());
    /// Whether a line of `kind` may go out now: none while one went out
    /// within the interval (it is counted), else how many were left out since.
    std::optional<std::uint64_t> Admit(std::string kind, Clock::time_point now = Clock::now());

    /// The kind of a message: its text up to the first digit, quote or colon
    /// (addresses, numbers and quoted details vary within a kind).
    static std::string KindOf(std::string_view text);

private:
    void Line(std::string_view text, std::uint64_t leftOut, bool cut);

    struct Kind {
        Clock::time_point lastLogged;
        std::uint64_t leftOut = 0;
    };

    AccessLog& _log;
    Clock::duration _every;
    std::mutex _mutex;
    std::map<std::string, Kind> _kinds;  // guarded by _mutex
};

}  // namespace obl::server
