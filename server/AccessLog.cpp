/*
 * Writes the server's log as single stamped lines on one shared stream. Request, Warning, Error
 * and Info pass outside text through Printable and hand the result to Line, which adds the UTC
 * time and holds the mutex for the write. Line escapes nothing itself, so a new kind of entry has
 * to call Printable first.
 */
#include "server/AccessLog.h"

#include "server/TimeText.h"

#include <cstdio>

namespace obl::server {

AccessLog::AccessLog(std::ostream& out) : _out(out) {}

void AccessLog::Request(const Entry& entry) {
    char duration[32] = "-";
    if (entry.duration) {
        // The count is in microseconds, so 1234 is shown as "1.2ms"; without a duration the dash
        // stays.
        std::snprintf(duration, sizeof duration, "%.1fms", static_cast<double>(entry.duration->count()) / 1000.0);
    }
    Line(Printable(entry.remoteAddress) + " \"" + Printable(entry.method) + " " + Printable(entry.target) + "\" " +
         std::to_string(entry.status) + " " + std::to_string(entry.bytesSent) + " " + duration);
}

void AccessLog::Warning(std::string_view text) { Line("warning: " + Printable(text)); }

void AccessLog::Error(std::string_view text) { Line("error: " + Printable(text)); }

void AccessLog::Info(std::string_view text) { Line(Printable(text)); }

void AccessLog::Line(std::string_view text) {
    // The line is put together before the lock is taken, so threads wait for each other only
    // during the write and flush.
    const std::string line = TimeText::UtcNow() + " " + std::string(text) + "\n";
    std::lock_guard lock(_mutex);
    _out << line << std::flush;
}

namespace {

// The code point of a bidirectional control (U+061C, U+200E, U+200F,
// U+202A–U+202E, U+2066–U+2069) whose UTF-8 form starts at `at`; 0 for
// anything else. Shown raw they reorder the text around them on a page or a
// terminal, so a report could make one device's line read as another's.
unsigned BidiControlAt(std::string_view text, std::size_t at) {
    // Bytes past the end read as 0, so a sequence cut off at the end of the text matches nothing.
    const auto byte = [&](std::size_t i) {
        return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0u;
    };
    if (byte(0) == 0xD8 && byte(1) == 0x9C) {
        return 0x061C;
    }
    if (byte(0) != 0xE2) {
        return 0;
    }
    // Joins the low six bits of the second and third byte: E2 80 AE gives 0x2000 + 0 + 0x2E =
    // U+202E, E2 81 A6 gives 0x2000 + 0x40 + 0x26 = U+2066.
    const unsigned point = 0x2000 + ((byte(1) & 0x3Fu) << 6) + (byte(2) & 0x3Fu);
    const bool control =
        (byte(1) == 0x80 && (byte(2) == 0x8E || byte(2) == 0x8F || (byte(2) >= 0xAA && byte(2) <= 0xAE))) ||
        (byte(1) == 0x81 && byte(2) >= 0xA6 && byte(2) <= 0xA9);
    return control ? point : 0;
}

}  // namespace

std::string AccessLog::Printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (const unsigned bidi = BidiControlAt(text, i)) {
            char escaped[16];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", bidi);
            out += escaped;
            // Skips the rest of the sequence; the loop's own step accounts for its first byte.
            i += bidi == 0x061C ? 1 : 2;
            continue;
        }
        const auto byte = static_cast<unsigned char>(c);
        // The backslash is escaped too, so a literal "\x0a" in the input cannot pass for an
        // escaped line feed. UTF-8 letters have bytes from 0x80 up and go through unchanged.
        if (byte < 0x20 || byte == 0x7f || c == '"' || c == '\\') {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            out += escaped;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace obl::server
