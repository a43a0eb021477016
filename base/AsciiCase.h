#pragma once
// Ordinal text comparison that ignores the case of ASCII letters only, as
// digests in hex and URL schemes and host names are compared.

#include <algorithm>
#include <string_view>

namespace obl {

inline char ToLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ToLowerAscii(x) == ToLowerAscii(y); });
}

}  // namespace obl
