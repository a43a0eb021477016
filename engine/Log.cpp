/*
 * Turns each message into one entry and passes it to stderr, if enabled for its level, and then to
 * the sinks in the order they were added. Settings and sinks share one state behind one mutex,
 * which Write holds until the last sink returns.
 */
#include "engine/Log.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "engine/Object.h"
#include "engine/TerminalText.h"

namespace obl {

namespace {

struct LogState {
    std::mutex mutex;
    std::vector<LogSink*> sinks;
    bool stderrEnabled = true;
    LogLevel stderrMinimum = LogLevel::Info;
};

// Created on first use, so logging already works while other static objects are being constructed.
LogState& State() {
    static LogState state;
    return state;
}

}  // namespace

std::string_view ToString(LogLevel level) {
    switch (level) {
        case LogLevel::Info:
            return "Info";
        case LogLevel::Warning:
            return "Warning";
        case LogLevel::Error:
            return "Error";
    }
    return "Info";
}

void Log::Info(std::string_view message, const Object* context) { Write(LogLevel::Info, message, context); }
void Log::Warning(std::string_view message, const Object* context) { Write(LogLevel::Warning, message, context); }
void Log::Error(std::string_view message, const Object* context) { Write(LogLevel::Error, message, context); }

void Log::Write(LogLevel level, std::string_view message, const Object* context) {
    LogEntry entry{level, std::string(message), context ? context->Name() : std::string()};
    LogState& s = State();
    // The mutex is not recursive: a sink that logs, or adds or removes a sink, from its Write
    // would lock it twice.
    std::lock_guard lock(s.mutex);
    if (s.stderrEnabled && level >= s.stderrMinimum) {
        const std::string_view lv = ToString(level);
        // Messages carry texts from outside (a server's names and status lines).
        const std::string line = TerminalLine(entry.message);
        // The level is a string_view, which need not end in a null, hence the explicit length.
        std::fprintf(stderr, "[%.*s] %s\n", static_cast<int>(lv.size()), lv.data(), line.c_str());
        std::fflush(stderr);
    }
    for (LogSink* sink : s.sinks) {
        sink->Write(entry);
    }
}

void Log::AddSink(LogSink* sink) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    s.sinks.push_back(sink);
}

// Waits for a Write in progress, so after the return the sink is no longer called. Every
// registration of the pointer goes, even if it was added twice.
void Log::RemoveSink(LogSink* sink) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    s.sinks.erase(std::remove(s.sinks.begin(), s.sinks.end(), sink), s.sinks.end());
}

void Log::SetStderrEnabled(bool enabled) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    s.stderrEnabled = enabled;
}

void Log::SetStderrMinimumLevel(LogLevel level) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    s.stderrMinimum = level;
}

}  // namespace obl
