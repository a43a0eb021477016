#pragma once
// One transfer report as a device posts it: a compact JSON object with
// deviceId, experience, slot, event, bytes, durationMs and error.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace obl::server {

struct TransferReport {
    static constexpr std::size_t MaxBodyBytes = 16 * 1024;

    std::string deviceId;
    std::string experience;
    std::int32_t slot = 0;
    std::string event;  ///< "done" or "failed"
    std::int64_t bytes = 0;
    std::int64_t durationMs = 0;
    std::string error;

    /// Reads a report body. Every key must be present with its type (text;
    /// slot a 32-bit integer; bytes and durationMs non-negative 64-bit
    /// integers; event "done" or "failed"; experience a safe name). Unknown
    /// keys are ignored. None with a short reason in `reason` otherwise.
    static std::optional<TransferReport> Parse(std::string_view body, std::string& reason);
};

}  // namespace obl::server
