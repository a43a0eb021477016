/*
 * Text helpers for HTTP input: trimming blanks and tabs from a view without copying, and decoding
 * percent escapes within the caller's own buffer.
 */
#include "server/HttpText.h"

namespace obl::server {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

std::string_view HttpText::Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

std::size_t HttpText::PercentDecodeInPlace(char* text) {
    char* out = text;
    for (const char* in = text; *in != '\0';) {
        // The tests run left to right, so a '%' near the end never leads to a read past the
        // terminator.
        if (in[0] == '%' && in[1] != '\0' && in[2] != '\0') {
            const int high = HexValue(in[1]);
            const int low = HexValue(in[2]);
            const int value = high * 16 + low;
            // "%2F" gives 2 * 16 + 15 = 47, a '/'. Malformed escapes and "%00" stay as written,
            // since a zero byte would end the string early.
            if (high >= 0 && low >= 0 && value != 0) {
                *out++ = static_cast<char>(value);
                in += 3;
                continue;
            }
        }
        *out++ = *in++;
    }
    *out = '\0';
    return static_cast<std::size_t>(out - text);
}

}  // namespace obl::server
