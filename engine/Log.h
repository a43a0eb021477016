#pragma once
// Process-wide log with three levels and pluggable sinks. Safe to call from
// any thread; sinks are called under the log's lock, one entry at a time.

#include <string>
#include <string_view>
#include <vector>

namespace obl {

class Object;

enum class LogLevel { Info, Warning, Error };

/// "Info", "Warning" or "Error".
std::string_view ToString(LogLevel level);

struct LogEntry {
    LogLevel level = LogLevel::Info;
    std::string message;
    /// Name of the object the message is about; empty when none was given.
    std::string context;
};

/// Receives every entry written while it is registered. A sink must not call
/// the log itself.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void Write(const LogEntry& entry) = 0;
};

class Log {
public:
    static void Info(std::string_view message, const Object* context = nullptr);
    static void Warning(std::string_view message, const Object* context = nullptr);
    static void Error(std::string_view message, const Object* context = nullptr);
    static void Write(LogLevel level, std::string_view message, const Object* context = nullptr);

    /// Registers a sink; the caller keeps ownership and must remove it before
    /// destroying it (LogCapture and ScopedLogSink do both).
    static void AddSink(LogSink* sink);
    static void RemoveSink(LogSink* sink);

    /// The built-in stderr sink ("[Warning] text"); on by default.
    static void SetStderrEnabled(bool enabled);
    /// Entries below this level are not written to stderr (other sinks get all).
    static void SetStderrMinimumLevel(LogLevel level);
};

/// Registers a sink for the lifetime of this object.
class ScopedLogSink {
public:
    explicit ScopedLogSink(LogSink& sink) : _sink(&sink) { Log::AddSink(_sink); }
    ~ScopedLogSink() { Log::RemoveSink(_sink); }
    ScopedLogSink(const ScopedLogSink&) = delete;
    ScopedLogSink& operator=(const ScopedLogSink&) = delete;

private:
    LogSink* _sink;
};

}  // namespace obl
