#include "server/AccessLog.h"

#include "server/TimeText.h"

#include <cstdio>

namespace obl::server {

AccessLog::AccessLog(std::ostream& out) : _out(out) {}

void AccessLog::Request(const Entry& entry) {
    char duration[32] = "-";
    if (entry.duration) {
        std::snprintf(duration, sizeof duration, "%.1fms", static_cast<double>(entry.duration->count()) / 1000.0);
    }
    Line(Printable(entry.remoteAddress) + " \"" + Printable(entry.method) + " " + Printable(entry.target) + "\" " +
         std::to_string(entry.status) + " " + std::to_string(entry.bytesSent) + " " + duration);
}

void AccessLog::Warning(std::string_view text) { Line("warning: " + Printable(text)); }

void AccessLog::Error(std::string_view text) { Line("error: " + Printable(text)); }

void AccessLog::Info(std::string_view text) { Line(Printable(text)); }

void AccessLog::Line(std::string_view text) {
    const std::string line = TimeText::UtcNow() + " " + std::string(text) + "\n";
    std::lock_guard lock(_mutex);
    _out << line << std::flush;
}

std::string AccessLog::Printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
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
