#pragma once
// One transfer report as a device posts it after a slot and the server
// stores it: a compact JSON object with deviceId, experience, slot, event,
// bytes, durationMs, error and cause, in that order, every key always
// present. Devices of before the cause send no "cause"; it reads as empty.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/Result.h"

namespace obl {

struct TransferReport {
    /// The largest body the server accepts; a device's report is far smaller.
    static constexpr std::size_t MaxBodyBytes = 16 * 1024;

    std::string deviceId;
    std::string experience;
    std::int32_t slot = 0;
    std::string event;  ///< "done" or "failed"
    std::int64_t bytes = 0;
    std::int64_t durationMs = 0;
    std::string error;
    /// Why a failed slot failed ("Serverfehler (HTTP 404)"); empty for done.
    std::string cause{};

    /// The error as an operator reads it: with its cause in brackets when
    /// there is one.
    std::string Explained() const;

    /// Compact JSON, keys in declaration order.
    std::string ToJson() const;

    /// Reads a report body as the server takes it: every key but "cause"
    /// present with its type (text; slot a 32-bit integer; bytes and durationMs
    /// non-negative 64-bit integers; event "done" or "failed"; experience a
    /// safe name). Unknown keys are ignored. A short reason otherwise.
    [[nodiscard]] static Result<TransferReport> Parse(std::string_view body);
};

}  // namespace obl
