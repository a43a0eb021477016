#pragma once
// Ctrl-C (SIGINT) and SIGTERM as a request to stop: while an instance
// lives, either signal only sets a flag that the frame loop reads, so the
// app ends between frames and its clean-up runs. The previous handlers come
// back when it ends. One at a time, on the main thread.

namespace obl::app {

class StopSignal {
public:
    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    /// Whether a stop has been asked for since construction.
    bool Requested() const;
};

}  // namespace obl::app
