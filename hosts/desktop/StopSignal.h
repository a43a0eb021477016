#pragma once
// Ctrl-C (SIGINT) and SIGTERM as a request to stop: while an instance
// lives, either signal only sets a flag that the frame loop reads, so the
// app ends between frames and its clean-up runs. The previous handlers come
// back when it ends. One at a time, on the main thread.

#include <string_view>

namespace obl::app {

class StopSignal {
public:
    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    /// Whether a stop has been asked for since construction.
    bool Requested() const;
    /// The signal that asked for it (SIGINT, SIGTERM); 0 while none has.
    int Signal() const;
    /// "SIGINT" or "SIGTERM", for messages.
    static std::string_view Name(int signal);
};

}  // namespace obl::app
