#pragma once
// Lower-case hexadecimal text of bytes, the spelling of every digest and
// identifier the system writes.

#include <cstddef>
#include <span>
#include <string>

namespace obl {

class Hex {
public:
    /// Two lower-case digits per byte, most significant first.
    [[nodiscard]] static std::string Lower(std::span<const unsigned char> bytes);
};

}  // namespace obl
