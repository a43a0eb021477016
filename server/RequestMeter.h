#pragma once
// Start time and body bytes of the request the current thread is answering.
// The HTTP library answers a request on one thread from routing to the access
// log, so thread-local state is exactly per request.

#include <chrono>
#include <cstdint>
#include <optional>

namespace obl::server {

class RequestMeter {
public:
    /// Called when the request is routed.
    static void Start();
    /// Called by the file responder for every body chunk written.
    static void AddBytes(std::uint64_t bytes);

    struct Reading {
        std::optional<std::chrono::microseconds> elapsed;  ///< none if Start was never called
        std::uint64_t bytes = 0;
    };
    /// Reads and resets the meter; called once per logged request.
    static Reading Finish();
};

}  // namespace obl::server
