/*
 * Turns one argument into text for a format and a culture. ToText picks the path by kind: bool,
 * char and text ignore the format, while a finite number becomes a Decimal, except for
 * hexadecimal, which is written from the raw bits. Rounding works on those decimal digits, and
 * Fixed, General or Custom then lay them out with the culture's signs and separators. Standard
 * formats are tried before custom ones, and std::nullopt travels back up when neither fits.
 */
#include "engine/FormatArg.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>

namespace obl {
namespace {

// A finite number as sign, decimal digits and scale: value = 0.d1d2d3... x
// 10^scale. Zero has no digits. Digits carry no leading or trailing zeros.
struct Decimal {
    bool negative = false;
    std::string digits;
    // Place of the decimal point relative to the first digit: 123.45 is "12345" with scale 3, 0.05
    // is "5" with scale -1.
    int scale = 0;
};

// Dropping zeros at the end leaves the scale alone, since it counts from the front. Only when no
// digit is left is it reset, so zero has a single form; the sign stays.
void TrimTrailingZeros(Decimal& d) {
    while (!d.digits.empty() && d.digits.back() == '0') {
        d.digits.pop_back();
    }
    if (d.digits.empty()) {
        d.scale = 0;
    }
}

// Reads "[-]ddd[.ddd]" into a Decimal.
Decimal FromFixedText(std::string_view text) {
    Decimal d;
    if (!text.empty() && text.front() == '-') {
        d.negative = true;
        text.remove_prefix(1);
    }
    const size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    d.digits.reserve(whole.size() + fraction.size());
    d.digits.append(whole);
    d.digits.append(fraction);
    // With "0.05" the joined digits are "005" and the scale starts at 1; the two leading zeros go
    // and take the scale to -1.
    d.scale = static_cast<int>(whole.size());
    size_t lead = 0;
    while (lead < d.digits.size() && d.digits[lead] == '0') {
        ++lead;
    }
    d.digits.erase(0, lead);
    d.scale -= static_cast<int>(lead);
    TrimTrailingZeros(d);
    return d;
}

// Number of decimals in the exact decimal expansion of a finite double: a
// double is m x 2^e with m odd, and for e < 0 that is m x 5^-e / 10^-e.
int ExactDecimals(double value) {
    // Zero has no set bit, so the loop below that strips even factors would never end.
    if (value == 0.0) {
        return 0;
    }
    int exponent = 0;
    const double fraction = std::frexp(std::fabs(value), &exponent);
    // The fraction lies in [0.5, 1) and a double has 53 significant bits, so this product is a
    // whole number and the cast loses nothing.
    auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    exponent -= 53;
    // For 0.125 the mantissa is 2^52 with exponent -55; 52 halvings leave 1 x 2^-3, hence 3
    // decimals.
    while ((mantissa & 1U) == 0) {
        mantissa >>= 1;
        ++exponent;
    }
    return exponent < 0 ? -exponent : 0;
}

// The exact value of a finite double. The longest expansion (the smallest
// subnormal) has 1074 decimals; large values have no decimals at all.
Decimal ExactDecimal(double value) {
    // Room for a sign, "0." and 1074 decimals, or for the 309 integer digits of the largest
    // double, so the conversion cannot run out of space.
    std::array<char, 1536> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed,
                                      ExactDecimals(value));
    Decimal d = FromFixedText(std::string_view(buffer.data(), result.ptr - buffer.data()));
    d.negative = std::signbit(value);
    return d;
}

// Shortest digits that read back as `value` (float or double precision).
template <class T>
Decimal ShortestDecimal(T value) {
    std::array<char, 64> buffer{};
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific);
    std::string_view text(buffer.data(), result.ptr - buffer.data());
    Decimal d;
    d.negative = std::signbit(value);
    if (value == 0) {
        return d;
    }
    if (text.front() == '-') {
        text.remove_prefix(1);
    }
    const size_t e = text.find('e');
    int exponent = 0;
    // from_chars does not accept a leading '+', so it is skipped, while a '-' is left for it to
    // read. "1.5e+03" gives the digits "15" and exponent 3, thus scale 4, because the point here
    // stands before the first digit.
    std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);
    for (char c : text.substr(0, e)) {
        if (c != '.') {
            d.digits.push_back(c);
        }
    }
    d.scale = exponent + 1;
    TrimTrailingZeros(d);
    return d;
}

// Sign and magnitude come separately so that the lowest 64-bit integer, whose magnitude does not
// fit a signed type, works too.
Decimal IntegerDecimal(bool negative, std::uint64_t magnitude) {
    std::array<char, 24> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude);
    Decimal d = FromFixedText(std::string_view(buffer.data(), result.ptr - buffer.data()));
    d.negative = negative;
    return d;
}

// Keeps the first `count` digits, rounding half away from zero on the digits
// dropped. The digits are exact, so a first dropped digit of 5 or more means
// "at least half".
void RoundDigits(Decimal& d, int count) {
    // Happens when the value starts more than one place beyond the last one printed: 0.006 with
    // one decimal asks for -1 digits. Rounding at 0 then leaves 0.01, whose 1 is still past the
    // printed decimal, so the text is "0.0".
    if (count < 0) {
        count = 0;
    }
    if (d.digits.size() <= static_cast<size_t>(count)) {
        return;
    }
    // The size check above guarantees that this digit exists.
    const bool up = d.digits[count] >= '5';
    d.digits.resize(count);
    if (up) {
        // The carry runs left through nines. When it passes the first digit, a new 1 goes in front
        // and the scale grows: 9.96 kept to two digits turns "99" into "100" with scale 2, which
        // is 10.
        int i = count - 1;
        while (i >= 0 && d.digits[i] == '9') {
            d.digits[i--] = '0';
        }
        if (i >= 0) {
            ++d.digits[i];
        } else {
            d.digits.insert(d.digits.begin(), '1');
            ++d.scale;
        }
    }
    TrimTrailingZeros(d);
}

// Digit at `position` counted from the first significant digit; '0' outside.
char DigitAt(const Decimal& d, int position) {
    return position >= 0 && position < static_cast<int>(d.digits.size()) ? d.digits[position] : '0';
}

// A separator goes before a digit when the digits left, itself included, are a multiple of three:
// "1234567" is split before the 2 and the 5. The group size is three in every culture.
void AppendGrouped(std::string& out, std::string_view integerDigits, const Culture& culture) {
    for (size_t i = 0; i < integerDigits.size(); ++i) {
        if (i > 0 && (integerDigits.size() - i) % 3 == 0) {
            out += culture.GroupSeparator();
        }
        out += integerDigits[i];
    }
}

// Integer digits of a rounded Decimal, at least `minDigits` of them.
std::string IntegerDigits(const Decimal& d, int minDigits) {
    std::string digits;
    // Places past the stored digits read as '0', so "12" with scale 4 gives "1200". A scale of 0
    // or less gives no digits here, and only minDigits decides whether a "0" appears.
    for (int i = 0; i < d.scale; ++i) {
        digits += DigitAt(d, i);
    }
    if (static_cast<int>(digits.size()) < minDigits) {
        digits.insert(0, minDigits - digits.size(), '0');
    }
    return digits;
}

// Takes its own copy of the Decimal, because rounding changes it. The digits to keep are the
// integer places plus the decimals: 0.125 with two decimals has scale 0, keeps two digits and
// becomes 0.13.
std::string Fixed(Decimal d, int decimals, bool grouped, const Culture& culture) {
    RoundDigits(d, d.scale + decimals);
    std::string out;
    if (d.negative) {
        out += culture.NegativeSign();
    }
    // Must follow the rounding, since a carry can add an integer digit.
    const std::string whole = IntegerDigits(d, 1);
    if (grouped) {
        AppendGrouped(out, whole, culture);
    } else {
        out += whole;
    }
    if (decimals > 0) {
        out += culture.DecimalSeparator();
        for (int i = 0; i < decimals; ++i) {
            // The position is negative for zeros right after the point: 0.05 has scale -1, so its
            // decimals come from positions -1 and 0.
            out += DigitAt(d, d.scale + i);
        }
    }
    return out;
}

// .NET's general format: fixed notation unless the exponent is too large for
// `maxDigits` or below -4. `d` is already rounded to its significant digits.
std::string General(const Decimal& d, int maxDigits, const Culture& culture) {
    std::string out;
    if (d.negative) {
        out += culture.NegativeSign();
    }
    if (d.digits.empty()) {
        return out + "0";
    }
    const int count = static_cast<int>(d.digits.size());
    // The scale is the scientific exponent plus one, so these limits mean an exponent of at least
    // maxDigits or below -4: 0.0001 has scale -3 and stays fixed, 0.00001 has scale -4 and becomes
    // "1E-05".
    if (d.scale > maxDigits || d.scale < -3) {
        out += d.digits[0];
        if (count > 1) {
            out += culture.DecimalSeparator();
            out.append(d.digits, 1);
        }
        const int exponent = d.scale - 1;
        out += exponent < 0 ? "E-" : "E+";
        const std::string digits = std::to_string(std::abs(exponent));
        if (digits.size() < 2) {
            out += '0';
        }
        return out + digits;
    }
    out += IntegerDigits(d, 1);
    // Digits beyond the scale form the fraction. For 0.00012 (digits "12", scale -3) the loop
    // writes three zeros before them.
    if (count > d.scale) {
        out += culture.DecimalSeparator();
        for (int i = std::min(d.scale, 0); i < 0; ++i) {
            out += '0';
        }
        out.append(d.digits, std::max(d.scale, 0));
    }
    return out;
}

// What a custom format asks for: integer digits are zero-padded to minInteger, and the number of
// decimals lies between minFraction and maxFraction.
struct CustomPattern {
    int minInteger = 0;
    int minFraction = 0;
    int maxFraction = 0;
    bool grouped = false;
};

// Parses the supported subset of custom numeric formats: [0#,]+ [. [0#]+].
std::optional<CustomPattern> ParseCustom(std::string_view format) {
    CustomPattern p;
    bool inFraction = false;
    bool anyDigit = false;
    for (size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c == '0' || c == '#') {
            anyDigit = true;
            if (!inFraction) {
                // Once a '0' has been seen, each later integer placeholder counts as well: "#,##0"
                // needs 1 digit, "0##" needs 3.
                if (c == '0' || p.minInteger > 0) {
                    ++p.minInteger;
                }
            } else {
                ++p.maxFraction;
                if (c == '0') {
                    // The last '0' sets the minimum, and a '#' before it counts too: "0.0##" gives
                    // 1 to 3 decimals, "0.#0" exactly 2.
                    p.minFraction = p.maxFraction;
                }
            }
        } else if (c == '.' && !inFraction) {
            inFraction = true;
        } else if (c == ',' && !inFraction) {
            // Only a comma between integer placeholders groups; .NET reads a
            // trailing one as "divide by 1000", which we do not offer.
            if (!anyDigit || i + 1 >= format.size() || (format[i + 1] != '0' && format[i + 1] != '#')) {
                return std::nullopt;
            }
            p.grouped = true;
        } else {
            return std::nullopt;
        }
    }
    if (!anyDigit) {
        return std::nullopt;
    }
    return p;
}

// Rounds to the most decimals allowed, then drops zeros down to the fewest. With minInteger 0 the
// integer part may be empty, so 0.5 in "#.00" is ".50".
std::string Custom(Decimal d, const CustomPattern& p, const Culture& culture) {
    RoundDigits(d, d.scale + p.maxFraction);
    std::string out;
    if (d.negative) {
        out += culture.NegativeSign();
    }
    const std::string whole = IntegerDigits(d, p.minInteger);
    if (p.grouped) {
        AppendGrouped(out, whole, culture);
    } else {
        out += whole;
    }
    std::string fraction;
    for (int i = 0; i < p.maxFraction; ++i) {
        fraction += DigitAt(d, d.scale + i);
    }
    // 1.25 in "0.0##" starts as "250" and ends as "25". If nothing remains, the separator is left
    // out as well.
    while (static_cast<int>(fraction.size()) > p.minFraction && fraction.back() == '0') {
        fraction.pop_back();
    }
    if (!fraction.empty()) {
        out += culture.DecimalSeparator() + fraction;
    }
    return out;
}

struct StandardFormat {
    char letter = 0;  // upper case
    bool lowerCase = false;
    // Empty when no digits follow the letter, which differs from 0: "F" means two decimals, "F0"
    // none.
    std::optional<int> precision;
};

// "F", "x2", "N0" ...: one letter and up to two digits. Anything else is not a
// standard format (it may still be a custom one).
std::optional<StandardFormat> ParseStandard(std::string_view format) {
    if (format.empty() || format.size() > 3) {
        return std::nullopt;
    }
    const char c = format[0];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) {
        return std::nullopt;
    }
    StandardFormat s;
    s.lowerCase = c >= 'a';
    s.letter = static_cast<char>(s.lowerCase ? c - 'a' + 'A' : c);
    if (format.size() > 1) {
        int value = 0;
        for (char digit : format.substr(1)) {
            if (digit < '0' || digit > '9') {
                return std::nullopt;
            }
            value = value * 10 + (digit - '0');
        }
        s.precision = value;
    }
    return s;
}

// True for any format that starts with a letter. Asked after ParseStandard has refused it, so
// "F100" ends as unsupported and is not tried as a custom format.
bool IsStandardShape(std::string_view format) {
    return !format.empty() && ((format[0] >= 'A' && format[0] <= 'Z') || (format[0] >= 'a' && format[0] <= 'z'));
}

// Formats shared by integers and floating-point values once they are Decimals.
std::optional<std::string> CommonStandard(const Decimal& exact, const StandardFormat& s, const Culture& culture) {
    switch (s.letter) {
        case 'F':
            return Fixed(exact, s.precision.value_or(2), false, culture);
        case 'N':
            return Fixed(exact, s.precision.value_or(2), true, culture);
        case 'G':
            // G without a count, or G0, is answered by both callers beforehand; the exact digits
            // used here would print 0.1 with its whole binary expansion.
            if (s.precision && *s.precision > 0) {
                Decimal d = exact;
                RoundDigits(d, *s.precision);
                return General(d, *s.precision, culture);
            }
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

// `magnitude` feeds the decimal formats and `bits` only X: -1 as a 32-bit integer arrives as
// magnitude 1 and bits ffffffff.
std::optional<std::string> FormatInteger(bool negative, std::uint64_t magnitude, std::uint64_t bits,
                                         std::string_view format, const Culture& culture) {
    const Decimal exact = IntegerDecimal(negative, magnitude);
    if (format.empty()) {
        // The largest 64-bit value has 20 digits, so this limit keeps integers out of scientific
        // form.
        return General(exact, 20, culture);
    }
    if (const auto s = ParseStandard(format)) {
        const int precision = s->precision.value_or(0);
        if (s->letter == 'D') {
            std::string out;
            if (negative) {
                out += culture.NegativeSign();
            }
            // Zero has no stored digits, so at least one is requested. The sign is not part of the
            // count: -5 with D2 is "-05".
            return out + IntegerDigits(exact, std::max(precision, 1));
        }
        if (s->letter == 'X') {
            std::array<char, 20> buffer{};
            const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), bits, 16);
            std::string hex(buffer.data(), result.ptr);
            if (static_cast<int>(hex.size()) < precision) {
                hex.insert(0, precision - hex.size(), '0');
            }
            if (!s->lowerCase) {
                for (char& c : hex) {
                    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                }
            }
            return hex;
        }
        if (s->letter == 'G' && precision == 0) {
            return General(exact, 20, culture);
        }
        return CommonStandard(exact, *s, culture);
    }
    if (IsStandardShape(format)) {
        return std::nullopt;
    }
    if (const auto p = ParseCustom(format)) {
        return Custom(exact, *p, culture);
    }
    return std::nullopt;
}

// `shortestDigits`/`customDigits`: 17 and 15 for double, 9 and 7 for float.
template <class T>
std::optional<std::string> FormatFloating(T value, std::string_view format, const Culture& culture, int shortestDigits,
                                          int customDigits) {
    // NaN and infinities must leave first, because the digit extraction below holds only for
    // finite values.
    if (std::isnan(value)) {
        return culture.NotANumber();
    }
    if (std::isinf(value)) {
        return value > 0 ? culture.PositiveInfinity() : culture.NegativeInfinity();
    }
    const auto s = ParseStandard(format);
    if (format.empty() || (s && (s->letter == 'G' || s->letter == 'R') && s->precision.value_or(0) == 0)) {
        const Decimal d = ShortestDecimal(value);
        // Shortest digits do not exceed 17 for a double or 9 for a float, so the type's limit
        // decides: 1e16 is written out, 1e17 becomes "1E+17".
        return General(d, std::max(static_cast<int>(d.digits.size()), shortestDigits), culture);
    }
    const Decimal exact = ExactDecimal(static_cast<double>(value));
    if (s) {
        return CommonStandard(exact, *s, culture);
    }
    if (IsStandardShape(format)) {
        return std::nullopt;
    }
    if (const auto p = ParseCustom(format)) {
        Decimal d = exact;
        // This first cut can change the result: 1.005 is stored slightly below the half, but
        // becomes 1.005 at 15 digits, so "0.00" gives "1.01" where F2 gives "1.00".
        RoundDigits(d, customDigits);
        return Custom(d, *p, culture);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> FormatArg::ToText(std::string_view format, const Culture& culture) const {
    switch (_kind) {
        case Kind::Bool:
            return std::string(_u.b ? "True" : "False");
        case Kind::Char:
            return std::string(1, _u.c);
        case Kind::Text:
            return std::string(_text);
        case Kind::Signed: {
            const bool negative = _u.i < 0;
            // Negating in unsigned arithmetic avoids the overflow that -_u.i would have for the
            // lowest 64-bit value.
            const std::uint64_t magnitude =
                negative ? ~static_cast<std::uint64_t>(_u.i) + 1 : static_cast<std::uint64_t>(_u.i);
            // Cuts the sign-extended value back to the argument's own width. Eight bytes are a
            // separate case because shifting by 64 is undefined.
            const std::uint64_t mask = _bytes >= 8 ? ~0ULL : (1ULL << (_bytes * 8)) - 1;
            return FormatInteger(negative, magnitude, static_cast<std::uint64_t>(_u.i) & mask, format, culture);
        }
        case Kind::Unsigned:
            return FormatInteger(false, _u.u, _u.u, format, culture);
        case Kind::Float:
            return FormatFloating(_u.f, format, culture, 9, 7);
        case Kind::Double:
            return FormatFloating(_u.d, format, culture, 17, 15);
    }
    return std::nullopt;
}

// The dereference relies on the empty format giving a text for every double, NaN and infinities
// included.
std::string ToText(double value, const Culture& culture) { return *FormatArg(value).ToText("", culture); }

}  // namespace obl
