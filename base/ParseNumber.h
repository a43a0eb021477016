#pragma once
// Numbers from the command line, scenario files, scene settings and rich
// text: the whole text must be the number, in the C locale's form whatever
// the environment says, and a floating-point value from ParseNumber must be
// finite.

#include <charconv>
#include <cmath>
#include <concepts>
#include <optional>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace obl {

/// The whole of `text` read as std::from_chars reads a float or double in
/// its general form, for standard libraries that have no floating-point
/// from_chars (the headsets' one): an optional minus, decimal digits with
/// an optional point and exponent, or an infinity or NaN spelling; no
/// leading space, plus sign or hexadecimal. Rounded to nearest as from_chars
/// rounds; nothing when the text is not that form or the value is beyond
/// the type's range (rounded to infinity, or to zero from non-zero digits).
template <std::floating_point T>
std::optional<T> ParseFloatingPoint(std::string_view text);

template <>
std::optional<float> ParseFloatingPoint<float>(std::string_view text);
template <>
std::optional<double> ParseFloatingPoint<double>(std::string_view text);

template <class T>
std::optional<T> ParseNumber(std::string_view text) {
    if constexpr (std::is_floating_point_v<T>) {
        const std::optional<T> value = ParseFloatingPoint<T>(text);
        if (!value || !std::isfinite(*value)) {
            return std::nullopt;
        }
        return value;
    } else {
        T value{};
        const char* end = text.data() + text.size();
        const auto [ptr, ec] = std::from_chars(text.data(), end, value);
        if (ec != std::errc() || ptr != end) {
            return std::nullopt;
        }
        return value;
    }
}

}  // namespace obl
