#pragma once
// Every log line of a run, kept for the scenario's log steps. Lines may come
// from any thread (the log calls its sinks under its own lock); readers are
// on the main thread.

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Log.h"

namespace obl::app {

class LogRecord final : public LogSink {
public:
    LogRecord() { Log::AddSink(this); }
    ~LogRecord() override { Log::RemoveSink(this); }
    LogRecord(const LogRecord&) = delete;
    LogRecord& operator=(const LogRecord&) = delete;

    void Write(const LogEntry& entry) override;

    /// Lines written so far.
    std::size_t Size() const;
    /// Whether a line from index `from` on contains `part`.
    bool ContainsSince(std::size_t from, std::string_view part) const;
    /// The newest line, if any.
    std::optional<std::string> Last() const;

private:
    mutable std::mutex _mutex;
    // Guarded by _mutex.
    std::vector<std::string> _lines;
};

}  // namespace obl::app
