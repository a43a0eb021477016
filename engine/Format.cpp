/*
 * Expands numbered placeholders such as "{0,-5:F1}" in a pattern, copying the text between them as
 * it stands. FormatArgs scans for braces and passes each placeholder body to Fill, which parses
 * it, has the argument turn itself into text for the culture and pads the result. Failure travels
 * back as an empty optional, and the placeholder then appears in the output as written, so a bad
 * pattern is never reported to the caller.
 */
#include "engine/Format.h"

#include <optional>

namespace obl {
namespace {

constexpr int MaxWidth = 999;

struct Placeholder {
    size_t index = 0;
    int width = 0;  // negative: pad on the right
    // A view into the caller's pattern, so it must not outlive that text.
    std::string_view format;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void SkipSpaces(std::string_view body, size_t& pos) {
    while (pos < body.size() && body[pos] == ' ') {
        ++pos;
    }
}

// Reads up to `limit` as a decimal number; false when there are no digits or
// the number exceeds `limit`.
bool ReadNumber(std::string_view body, size_t& pos, size_t limit, size_t& value) {
    const size_t start = pos;
    value = 0;
    while (pos < body.size() && IsDigit(body[pos])) {
        value = value * 10 + static_cast<size_t>(body[pos] - '0');
        // Checking after each digit keeps value small enough that the next multiplication cannot
        // overflow, however long the digit run is.
        if (value > limit) {
            return false;
        }
        ++pos;
    }
    return pos > start;
}

// `body` is the text between "{" and "}".
std::optional<Placeholder> ParsePlaceholder(std::string_view body) {
    Placeholder p;
    size_t pos = 0;
    // No spaces are skipped before the index, so "{0 }" parses but "{ 0}" does not.
    if (!ReadNumber(body, pos, 1'000'000, p.index)) {
        return std::nullopt;
    }
    SkipSpaces(body, pos);
    if (pos < body.size() && body[pos] == ',') {
        ++pos;
        SkipSpaces(body, pos);
        const bool left = pos < body.size() && body[pos] == '-';
        if (left) {
            ++pos;
        }
        size_t width = 0;
        if (!ReadNumber(body, pos, MaxWidth, width)) {
            return std::nullopt;
        }
        p.width = left ? -static_cast<int>(width) : static_cast<int>(width);
        SkipSpaces(body, pos);
    }
    if (pos < body.size() && body[pos] == ':') {
        // Everything after the colon belongs to the format, spaces and commas included: "0,-5:F1"
        // gives index 0, width -5 and format "F1".
        p.format = body.substr(pos + 1);
        pos = body.size();
    }
    if (pos != body.size()) {
        return std::nullopt;
    }
    return p;
}

size_t CodePoints(std::string_view text) {
    size_t count = 0;
    for (char c : text) {
        // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a two-byte "é"
        // counts as one.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++count;
        }
    }
    return count;
}

void AppendPadded(std::string& out, const std::string& text, int width) {
    const size_t target = static_cast<size_t>(width < 0 ? -width : width);
    const size_t length = CodePoints(text);
    // Text longer than the width is kept whole; the test also stops the unsigned subtraction from
    // wrapping. "42" at width 5 gets three spaces.
    const size_t padding = length < target ? target - length : 0;
    if (width > 0) {
        out.append(padding, ' ');
    }
    out += text;
    if (width < 0) {
        out.append(padding, ' ');
    }
}

std::optional<std::string> Fill(std::string_view body, const Culture& culture, std::span<const FormatArg> args) {
    const auto p = ParsePlaceholder(body);
    if (!p || p->index >= args.size()) {
        return std::nullopt;
    }
    const auto text = args[p->index].ToText(p->format, culture);
    if (!text) {
        return std::nullopt;
    }
    std::string out;
    AppendPadded(out, *text, p->width);
    return out;
}

}  // namespace

std::string FormatArgs(const Culture& culture, std::string_view pattern, std::span<const FormatArg> args) {
    std::string out;
    out.reserve(pattern.size() + 16 * args.size());
    size_t pos = 0;
    while (pos < pattern.size()) {
        const size_t brace = pattern.find_first_of("{}", pos);
        if (brace == std::string_view::npos) {
            out.append(pattern, pos);
            break;
        }
        out.append(pattern, pos, brace - pos);
        const char c = pattern[brace];
        // Doubled braces must be handled before placeholders: "{{0}}" becomes "{0}" without
        // reading an argument.
        if (brace + 1 < pattern.size() && pattern[brace + 1] == c) {
            out += c;
            pos = brace + 2;
            continue;
        }
        if (c == '}') {
            out += c;
            pos = brace + 1;
            continue;
        }
        // A "{" inside the placeholder means this one is malformed: write
        // text up to that "{" and look at it afresh.
        const size_t close = pattern.find_first_of("{}", brace + 1);
        // With no further brace the rest is copied, so "a{0" stays unchanged; "{0 {1}" writes "{0
        // " and then fills "{1}".
        if (close == std::string_view::npos || pattern[close] == '{') {
            const size_t end = close == std::string_view::npos ? pattern.size() : close;
            out.append(pattern, brace, end - brace);
            pos = end;
            continue;
        }
        const std::string_view body = pattern.substr(brace + 1, close - brace - 1);
        if (const auto text = Fill(body, culture, args)) {
            out += *text;
        } else {
            out.append(pattern, brace, close - brace + 1);
        }
        pos = close + 1;
    }
    return out;
}

}  // namespace obl
