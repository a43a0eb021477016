#pragma once
// A "Range" request header read against a file size. One range is honoured
// ("bytes=N-", "bytes=N-M", "bytes=-S"); anything the server does not
// understand, including several ranges, asks for the whole file, which a
// client must accept.

#include <cstdint>
#include <optional>
#include <string_view>

namespace obl::server {

class RangeRequest {
public:
    enum class Kind { Whole, Partial, Unsatisfiable };

    Kind kind = Kind::Whole;
    std::int64_t first = 0;  ///< first byte, valid for Partial
    std::int64_t last = 0;   ///< last byte (inclusive), valid for Partial

    /// Reads the header value (none when the request has no "Range").
    static RangeRequest Parse(std::optional<std::string_view> header, std::int64_t sizeBytes);

    std::int64_t Length() const { return last - first + 1; }
};

}  // namespace obl::server
