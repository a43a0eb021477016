#pragma once
// Every log line into the platform glue's log callback (obl_headset.h), one
// call at a time whatever thread logs.

#include <mutex>
#include <string>

#include "engine/Log.h"
#include "headset/obl_headset.h"

namespace obl::headset {

class CallbackLogSink : public LogSink {
public:
    CallbackLogSink(obl_headset_log_fn log, void* user) : _log(log), _user(user) {}

    void Write(const LogEntry& entry) override {
        const std::string line = entry.context.empty() ? entry.message : entry.message + " (" + entry.context + ")";
        const std::lock_guard<std::mutex> lock(_mutex);
        _log(_user, Level(entry.level), line.c_str());
    }

private:
    static int Level(LogLevel level) {
        switch (level) {
            case LogLevel::Warning:
                return OBL_HEADSET_LOG_WARNING;
            case LogLevel::Error:
                return OBL_HEADSET_LOG_ERROR;
            case LogLevel::Info:
                break;
        }
        return OBL_HEADSET_LOG_INFO;
    }

    obl_headset_log_fn _log;
    void* _user;
    std::mutex _mutex;  // The glue's callback is called one line at a time.
};

}  // namespace obl::headset
