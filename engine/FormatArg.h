#pragma once
// One argument of a composite format (see engine/Format.h) and the text it
// becomes for a given format and culture.
//
// A FormatArg is a view: a text argument refers to the caller's characters, so
// a FormatArg must not outlive the argument it was made from. Format builds
// them for the duration of one call; nothing else needs to hold one.
//
// Accepted argument types:
//   bool                          "True" / "False"; any format is ignored
//   char                          the character itself; any format is ignored
//   other integer types           numbers (signed char / unsigned char, i.e.
//                                 int8_t / uint8_t, are numbers too)
//   float, double, long double    numbers; float keeps float precision in the
//                                 default format, long double is read as double
//   std::string, std::string_view, const char*
//                                 the text; any format is ignored; a null
//                                 const char* is the empty text
// Other pointers are rejected at compile time so that a pointer never prints
// as "True".
//
// Number formats (the letter's case matters only for x/X):
//   (none), G, R   shortest text that reads back as the same value: "60",
//                  "0.5", "2.0199999" for a double, "0.1" for 0.1f. Written in
//                  scientific form ("1E+17", "1E-05") when the decimal exponent
//                  is at least 17 (9 for a float) or below -4, as .NET does.
//                  Integers print all their digits.
//   G<n>           at most n significant digits, trailing zeros dropped;
//                  scientific when the exponent is at least n or below -4.
//   F<n>           fixed point with n decimals (F alone: 2).
//   N<n>           like F<n> with group separators in the integer part.
//   D<n>           integers only: at least n digits, zero-padded after the sign.
//   x<n>, X<n>     integers only: hexadecimal with at least n digits, lower or
//                  upper case; a negative value prints its two's complement at
//                  its own width ((-1 as int32).x2 is "ffffffff").
//   custom         '0' (digit, zero if absent), '#' (digit if present), one '.'
//                  and ',' between integer placeholders (grouping): "00" pads
//                  to two digits, "000" to three, "0.00", "#,##0.0". A double is
//                  first cut to 15 significant digits (a float to 7), as .NET
//                  does for custom formats.
// Precision digits run from 0 to 99. Anything else (E, P, C, a custom format
// with other characters, D or X on a floating-point value) is unsupported and
// gives std::nullopt.
//
// Rounding (F, N, G<n>, custom): half away from zero, decided on the exact
// decimal value of the binary number, never on a pre-rounded text. So 2.5 F0
// is "3", -0.5 F0 is "-1", 0.125 F2 is "0.13" (0.125 is exact in binary), but
// 1.005 F2 is "1.00" and 2.675 F2 is "2.67": both are stored just below the
// half. A negative value keeps its minus sign when it rounds to zero, as .NET
// Core and printf do: -0.4 F0 is "-0", -0.001 F2 is "-0.00", and -0.0 prints
// "-0". Infinities and NaN print the culture's symbols whatever the format.

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/Culture.h"

namespace obl {

class FormatArg {
public:
    FormatArg(bool value) : _kind(Kind::Bool) { _u.b = value; }  // NOLINT
    FormatArg(char value) : _kind(Kind::Char) { _u.c = value; }  // NOLINT
    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>) FormatArg(T value) : _bytes(sizeof(T)) {  // NOLINT
        if constexpr (std::is_signed_v<T>) {
            _kind = Kind::Signed;
            // An int8_t argument is a number, so its sign is kept.
            _u.i = value;  // NOLINT(bugprone-signed-char-misuse)
        } else {
            _kind = Kind::Unsigned;
            _u.u = value;
        }
    }
    FormatArg(float value) : _kind(Kind::Float) { _u.f = value; }                   // NOLINT
    FormatArg(double value) : _kind(Kind::Double) { _u.d = value; }                 // NOLINT
    FormatArg(long double value) : FormatArg(static_cast<double>(value)) {}         // NOLINT
    FormatArg(std::string_view value) : _kind(Kind::Text), _text(value) {}          // NOLINT
    FormatArg(const std::string& value) : _kind(Kind::Text), _text(value) {}        // NOLINT
    FormatArg(const char* value) : _kind(Kind::Text), _text(value ? value : "") {}  // NOLINT
    template <class T>
    FormatArg(const T*) = delete;
    FormatArg(std::nullptr_t) = delete;

    /// The text this argument becomes for `format` (the part after ':' in a
    /// placeholder, empty for none) in `culture`; std::nullopt when `format` is
    /// not supported for this argument's type.
    std::optional<std::string> ToText(std::string_view format, const Culture& culture) const;

private:
    enum class Kind { Bool, Char, Signed, Unsigned, Float, Double, Text };

    Kind _kind;
    /// Width of an integer argument in bytes (its two's complement for x/X).
    unsigned _bytes = 0;
    union {
        bool b;
        char c;
        std::int64_t i;
        std::uint64_t u;
        float f;
        double d;
    } _u{};
    std::string_view _text;
};

/// Default text of a double in `culture`: FormatArg(value).ToText("", culture).
std::string ToText(double value, const Culture& culture);

}  // namespace obl
