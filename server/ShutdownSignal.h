#pragma once
// SIGTERM and SIGINT as an event a thread can wait for. The handler only
// writes one byte to a pipe; everything else happens in the waiting thread.

#include <memory>

#include "base/Result.h"

namespace obl::server {

class ShutdownSignal {
public:
    /// Installs the handlers, or says why it cannot. One instance per
    /// process at a time.
    static Result<std::unique_ptr<ShutdownSignal>> Install();
    /// Restores the previous handlers and closes the pipe; after a signal
    /// has arrived, SIGTERM and SIGINT are ignored instead, so that a
    /// repeated request cannot kill the process while it stops.
    ~ShutdownSignal();
    ShutdownSignal(const ShutdownSignal&) = delete;
    ShutdownSignal& operator=(const ShutdownSignal&) = delete;

    /// Blocks until a signal arrives or Cancel() is called; returns the
    /// signal number, or 0 for Cancel.
    int Wait();

    /// Wakes Wait without a signal (the server ended by itself).
    void Cancel();

private:
    ShutdownSignal() = default;
};

}  // namespace obl::server
