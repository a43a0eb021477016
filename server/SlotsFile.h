#pragma once
// "slots.json" in an experience folder: the operator's list of slots in order,
// each with `slot`, `label` and `fileName`. Written either as an array of
// slot objects or as {"slots": [...]}, the same shape as the manifest.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"

namespace obl::server {

class SlotsFile {
public:
    static constexpr std::string_view FileName = "slots.json";

    struct Slot {
        std::int32_t slot = 0;
        std::string label;
        std::string fileName;
    };

    /// Parses the text; says why not when it is not the expected shape, a slot
    /// number is not a positive 32-bit integer or repeats, a label is not
    /// text, or a fileName is missing or would leave the folder.
    /// A name the device's store keeps for itself is read here and refused
    /// by the catalog, slot by slot.
    static Result<std::vector<Slot>> Parse(std::string_view text);
};

}  // namespace obl::server
