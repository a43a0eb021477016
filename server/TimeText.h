#pragma once
// The two time formats the server writes: ISO 8601 UTC for logs and stored
// reports, the HTTP date for Last-Modified.

#include <chrono>
#include <cstdint>
#include <string>

namespace obl::server {

class TimeText {
public:
    /// Current UTC time as "2024-05-01T12:00:00.123Z".
    static std::string UtcNow();

    /// The same format for any moment; texts of this format sort by time.
    static std::string Utc(std::chrono::system_clock::time_point moment);

    /// A time of the format above in the server's local time zone, as the
    /// operator reads it: "01.05.2024, 14:00:00". Other text comes back as it is.
    static std::string LocalGerman(const std::string& utcText);

    /// IMF-fixdate, e.g. "Wed, 01 May 2024 12:00:00 GMT", of seconds since the epoch.
    static std::string HttpDate(std::int64_t secondsSinceEpoch);
};

}  // namespace obl::server
