/*
 * Encodes text as a form value: letters, digits and * - . _ stay, a space becomes '+', and other
 * bytes become %XX.
 */
#include "net/UrlEscape.h"

namespace obl {

namespace {

bool StaysUnescaped(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
           c == '.' || c == '_';
}

}  // namespace

std::string UrlEscape::Form(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(text.size() * 3);
    for (const char ch : text) {
        // Unsigned, so that bytes above 127 give a table index of 0 to 15: '/' is 0x2F and yields
        // "%2F".
        const auto c = static_cast<unsigned char>(ch);
        if (StaysUnescaped(c)) {
            escaped += ch;
        } else if (c == ' ') {
            escaped += '+';
        } else {
            escaped += '%';
            escaped += kHex[c >> 4];
            escaped += kHex[c & 0x0F];
        }
    }
    return escaped;
}

}  // namespace obl
