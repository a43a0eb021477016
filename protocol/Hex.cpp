/*
 * Writes the high half of each byte before the low half: 0xa7 gives "a7", no bytes give empty
 * text.
 */
#include "protocol/Hex.h"

namespace obl {

std::string Hex::Lower(std::span<const unsigned char> bytes) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const unsigned char b : bytes) {
        hex.push_back(Digits[b >> 4]);
        hex.push_back(Digits[b & 0x0f]);
    }
    return hex;
}

}  // namespace obl
