#pragma once
// The server's log on a stream (stderr in the program): one line per answered
// request and the operator's warnings. Lines never carry request headers, so
// the bearer token cannot end up in a log.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace obl::server {

class AccessLog {
public:
    /// One answered request.
    struct Entry {
        std::string remoteAddress;
        std::string method;
        std::string target;
        int status = 0;
        std::uint64_t bytesSent = 0;
        std::optional<std::chrono::microseconds> duration;  ///< none when not measured
    };

    /// `out` must outlive the log; lines are written whole under a lock.
    explicit AccessLog(std::ostream& out);

    void Request(const Entry& entry);
    void Warning(std::string_view text);
    /// Something the operator must act on (data is being lost).
    void Error(std::string_view text);
    void Info(std::string_view text);

    /// Text with control bytes, quotes and backslashes written as \xHH and
    /// bidirectional controls as \uXXXX, so a crafted request line or report
    /// can neither forge or split log lines nor reorder what is shown.
    static std::string Printable(std::string_view text);

private:
    void Line(std::string_view text);

    std::ostream& _out;
    std::mutex _mutex;
};

}  // namespace obl::server
