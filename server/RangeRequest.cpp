/*
 * Reads a Range header against a file size and settles on the whole file, one byte range, or
 * unsatisfiable. Parse checks the unit and the form, leaves "-S" to Suffix and handles "N-" and
 * "N-M" itself. A Partial result lies within the file, so Length() is at least 1.
 */
#include "server/RangeRequest.h"

#include "server/HttpText.h"

#include <strings.h>
#include <charconv>

namespace obl::server {

namespace {

std::optional<std::int64_t> Number(std::string_view text) {
    std::int64_t value = 0;
    if (text.empty()) {
        return std::nullopt;
    }
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Refuses trailing text, values too large for 64 bits and negative numbers.
    if (ec != std::errc() || end != text.data() + text.size() || value < 0) {
        return std::nullopt;
    }
    return value;
}

RangeRequest Whole() { return {}; }
RangeRequest Unsatisfiable() { return {RangeRequest::Kind::Unsatisfiable, 0, 0}; }
RangeRequest Partial(std::int64_t first, std::int64_t last) { return {RangeRequest::Kind::Partial, first, last}; }

RangeRequest Suffix(std::string_view digits, std::int64_t size) {
    const auto count = Number(digits);
    if (!count) {
        return Whole();
    }
    if (*count == 0 || size == 0) {
        return Unsatisfiable();
    }
    // Of 1000 bytes, "-200" gives 800 to 999, and "-5000" gives all, 0 to 999.
    return Partial(*count >= size ? 0 : size - *count, size - 1);
}

}  // namespace

RangeRequest RangeRequest::Parse(std::optional<std::string_view> header, std::int64_t sizeBytes) {
    if (!header) {
        return Whole();
    }
    std::string_view ranges = HttpText::Trim(*header);
    constexpr std::string_view Unit = "bytes=";
    if (ranges.size() < Unit.size() || strncasecmp(ranges.data(), Unit.data(), Unit.size()) != 0) {
        return Whole();
    }
    ranges = HttpText::Trim(ranges.substr(Unit.size()));
    const auto dash = ranges.find('-');
    if (ranges.find(',') != std::string_view::npos || dash == std::string_view::npos) {
        return Whole();
    }
    if (dash == 0) {
        return Suffix(ranges.substr(1), sizeBytes);
    }
    const auto first = Number(ranges.substr(0, dash));
    const std::string_view lastText = ranges.substr(dash + 1);
    const auto last = lastText.empty() ? std::optional<std::int64_t>(sizeBytes - 1) : Number(lastText);
    // The order test skips an open end: for "1000-" of 1000 bytes `last` is 999, yet the answer
    // must be Unsatisfiable, not Whole.
    if (!first || !last || (!lastText.empty() && *last < *first)) {
        return Whole();
    }
    if (*first >= sizeBytes) {
        return Unsatisfiable();
    }
    // "900-5000" of 1000 bytes is cut to 900 to 999.
    return Partial(*first, *last >= sizeBytes ? sizeBytes - 1 : *last);
}

}  // namespace obl::server
