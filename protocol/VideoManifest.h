#pragma once
// The server manifest: what an experience's video stock should be. The
// server writes it, the device reads it; this is the one form of it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"

namespace obl {

class VideoManifest {
public:
    struct Slot {
        std::int32_t slot = 0;
        std::string label;
        std::string url;
        std::string fileName;
        std::int64_t sizeBytes = 0;
        std::string sha256;
        bool operator==(const Slot&) const = default;
    };

    std::vector<Slot> slots;

    /// Parses the manifest form. Empty input gives no manifest; malformed
    /// JSON or a wrongly typed field gives the reason.
    [[nodiscard]] static Result<std::optional<VideoManifest>> FromJson(std::string_view json);
    /// The compact form, keys in declaration order.
    std::string ToJson() const;
    bool operator==(const VideoManifest&) const = default;
};

}  // namespace obl
