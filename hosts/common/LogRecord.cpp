/*
 * Keeps each entry's message, without its context, in a growing list that writers and readers
 * share under one mutex.
 */
#include "hosts/common/LogRecord.h"

namespace obl::app {

void LogRecord::Write(const LogEntry& entry) {
    std::lock_guard lock(_mutex);
    _lines.push_back(entry.message);
}

std::size_t LogRecord::Size() const {
    std::lock_guard lock(_mutex);
    return _lines.size();
}

// A `from` at or past the end finds nothing; an earlier Size() limits the search to newer lines.
bool LogRecord::ContainsSince(std::size_t from, std::string_view part) const {
    std::lock_guard lock(_mutex);
    for (std::size_t i = from; i < _lines.size(); ++i) {
        if (_lines[i].find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

std::optional<std::string> LogRecord::Last() const {
    std::lock_guard lock(_mutex);
    if (_lines.empty()) {
        return std::nullopt;
    }
    return _lines.back();
}

}  // namespace obl::app
