/*
 * Rewrites a text byte by byte into one printable line, escaping control characters and copying
 * other bytes.
 */
#include "engine/TerminalText.h"

namespace obl {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendHex(std::string& out, unsigned char c) {
    out += kHex[c >> 4];
    out += kHex[c & 0xf];
}

}  // namespace

std::string TerminalLine(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Where char is signed, bytes from 0x80 up would be negative and pass the test for control
        // characters below.
        const auto c = static_cast<unsigned char>(text[i]);
        // Dropping the CR of a CRLF pair yields one " / "; a lone CR becomes \x0d.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        }
        if (c == '\n') {
            line += " / ";
        } else if (c < 0x20 || c == 0x7f) {
            line += "\\x";
            AppendHex(line, c);
        } else if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
            // U+0080 … U+009F: the 8-bit controls, CSI among them.
            line += "\\u00";
            AppendHex(line, static_cast<unsigned char>(text[++i]));
        } else {
            line += static_cast<char>(c);
        }
    }
    return line;
}

}  // namespace obl
