#pragma once
// A log sink for tests: records every entry written while it lives.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Log.h"

namespace obl {

class LogCapture : public LogSink {
public:
    LogCapture() { Log::AddSink(this); }
    ~LogCapture() override { Log::RemoveSink(this); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    void Write(const LogEntry& entry) override {
        std::lock_guard lock(_mutex);
        _entries.push_back(entry);
    }

    /// A copy of everything recorded so far, in order.
    std::vector<LogEntry> Entries() const {
        std::lock_guard lock(_mutex);
        return _entries;
    }
    /// Messages of one level, in order.
    std::vector<std::string> Messages(LogLevel level) const {
        std::lock_guard lock(_mutex);
        std::vector<std::string> out;
        for (const auto& e : _entries) {
            if (e.level == level) {
                out.push_back(e.message);
            }
        }
        return out;
    }
    /// All messages, in order.
    std::vector<std::string> Messages() const {
        std::lock_guard lock(_mutex);
        std::vector<std::string> out;
        for (const auto& e : _entries) {
            out.push_back(e.message);
        }
        return out;
    }
    /// True when an entry of that level has exactly this message.
    bool Has(LogLevel level, std::string_view message) const {
        std::lock_guard lock(_mutex);
        for (const auto& e : _entries) {
            if (e.level == level && e.message == message) {
                return true;
            }
        }
        return false;
    }
    /// Number of entries of that level whose message contains `part`.
    int Count(LogLevel level, std::string_view part = {}) const {
        std::lock_guard lock(_mutex);
        int n = 0;
        for (const auto& e : _entries) {
            if (e.level == level && e.message.find(part) != std::string::npos) {
                ++n;
            }
        }
        return n;
    }
    void Clear() {
        std::lock_guard lock(_mutex);
        _entries.clear();
    }

private:
    mutable std::mutex _mutex;
    std::vector<LogEntry> _entries;
};

}  // namespace obl
