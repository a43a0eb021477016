/*
 * Converts between clock values and the texts the server stores, shows or sends. The conversions
 * go through a broken-down calendar time, whose years count from 1900 and months from 0; hence the
 * offsets when printing and parsing. gmtime_r and localtime_r fill local variables, so concurrent
 * calls do not share a buffer.
 */
#include "server/TimeText.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace obl::server {

std::string TimeText::UtcNow() { return Utc(std::chrono::system_clock::now()); }

std::string TimeText::Utc(std::chrono::system_clock::time_point now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // Milliseconds since the epoch, reduced to the part within the second: 1714564800123 leaves
    // 123.
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
    return text;
}

std::string TimeText::LocalGerman(const std::string& utcText) {
    std::tm utc{};
    int millis = 0;
    // The widths keep every field inside int, and the count rejects the rest.
    // NOLINTNEXTLINE(cert-err34-c)
    if (std::sscanf(utcText.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3dZ", &utc.tm_year, &utc.tm_mon, &utc.tm_mday,
                    &utc.tm_hour, &utc.tm_min, &utc.tm_sec, &millis) != 7) {
        return utcText;
    }
    utc.tm_year -= 1900;
    utc.tm_mon -= 1;
    // timegm reads the fields as UTC; mktime would take them as local time and shift the result by
    // the zone's offset.
    const std::time_t seconds = timegm(&utc);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[64];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d, %02d:%02d:%02d", local.tm_mday, local.tm_mon + 1,
                  local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

std::string TimeText::HttpDate(std::int64_t secondsSinceEpoch) {
    // The HTTP date format demands English names whatever the locale, so they are spelled out
    // here. Sunday comes first because tm_wday counts from it.
    static constexpr const char* Days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const auto seconds = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", Days[utc.tm_wday], utc.tm_mday,
                  Months[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

}  // namespace obl::server
