/*
 * Checks number parsing in three ways. A table pairs each text with the exact result for double
 * and for float, and one parameterised test runs both widths over every row. A second test covers
 * the stricter ParseNumber, which refuses the infinities that ParseFloatingPoint accepts. Where
 * the standard library can read floating-point text itself, random values are also compared
 * against it, which reaches roundings the table does not list.
 */
#include "base/ParseNumber.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/CaseName.h"

namespace obl {
namespace {

// Texts with what both widths read from them: the forms that strtod takes and
// from_chars does not, the range edges, and the values rounding is tested on.
struct FloatCase {
    const char* name;
    // A std::string rather than a C string, so that a row can carry an embedded NUL: "1\0" with
    // length 2 must be refused, not read as 1.
    std::string text;
    // Empty where the text must be refused. The widths can differ: 1e-46 is an ordinary double but
    // rounds to zero as a float, so only asFloat is empty.
    std::optional<double> asDouble;
    std::optional<float> asFloat;
};

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr float kInfF = std::numeric_limits<float>::infinity();

const std::vector<FloatCase>& FloatCases() {
    // The halfway rows tell one rounding from two. 1 + 2^-24 lies midway between 1 and the next
    // float, 1.00000012. A text just above it becomes exactly that midpoint as a double, and
    // narrowing this would round to even and give 1; read directly as a float it must give
    // 1.00000012.
    static const std::vector<FloatCase> cases = {
        {"Plain", "1.5", 1.5, 1.5f},
        {"Negative", "-0.25", -0.25, -0.25f},
        {"NoLeadingDigit", ".5", 0.5, 0.5f},
        {"NoFractionDigits", "5.", 5.0, 5.0f},
        {"Exponent", "1e3", 1000.0, 1000.0f},
        {"UpperCaseExponent", "1.5E-2", 0.015, 0.015f},
        {"OneTenth", "0.1", 0.1, 0.1f},
        {"TinyZero", "0e-400", 0.0, 0.0f},
        {"Infinity", "inf", kInf, kInfF},
        {"NegativeInfinityWord", "-Infinity", -kInf, -kInfF},
        // Spellings strtod takes and from_chars does not.
        {"LeadingSpace", " 1", std::nullopt, std::nullopt},
        {"PlusSign", "+1", std::nullopt, std::nullopt},
        {"Hexadecimal", "0x10", std::nullopt, std::nullopt},
        {"HexadecimalFloat", "-0X1p3", std::nullopt, std::nullopt},
        // Not the whole text, or no number at all.
        {"Empty", "", std::nullopt, std::nullopt},
        {"OnlyMinus", "-", std::nullopt, std::nullopt},
        {"NoDigits", "-.e1", std::nullopt, std::nullopt},
        {"ExponentWithoutDigits", "1e", std::nullopt, std::nullopt},
        {"ExponentSignWithoutDigits", "1e+", std::nullopt, std::nullopt},
        {"TrailingLetter", "1.5e3x", std::nullopt, std::nullopt},
        {"DecimalComma", "1,5", std::nullopt, std::nullopt},
        {"TrailingSpace", "1 ", std::nullopt, std::nullopt},
        {"TrailingNul", std::string("1\0", 2), std::nullopt, std::nullopt},
        // Beyond the range; a subnormal value is still one.
        {"TooLarge", "1e400", std::nullopt, std::nullopt},
        {"TooLargeNegative", "-1e400", std::nullopt, std::nullopt},
        {"TooSmall", "1e-400", std::nullopt, std::nullopt},
        {"PastFloatMax", "3.4028236e38", 3.4028236e38, std::nullopt},
        {"FloatMax", "3.4028235e38", 3.4028235e38, 3.4028235e38f},
        {"PastFloatSubnormal", "1e-46", 1e-46, std::nullopt},
        {"FloatSubnormal", "1e-40", 1e-40, 1e-40f},
        {"DoubleSubnormal", "4e-324", 4e-324, std::nullopt},
        // Halfway and just past it: a float read through a double would round twice.
        {"FloatHalfwayAndJustPast", "1.00000005960464477539062500000000001", 1.0000000596046448, 1.00000012f},
        {"DoubleHalfway", "9007199254740993", 9007199254740992.0, 9007199254740992.0f},
        {"DoubleJustPastHalfway", "9007199254740993.0000000001", 9007199254740994.0, 9007199254740992.0f},
    };
    return cases;
}

// Found by GoogleTest through the argument's namespace, so a failing row shows its text instead of
// raw bytes.
void PrintTo(const FloatCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class ParseFloatingPointTest : public ::testing::TestWithParam<FloatCase> {};

// The comparison is exact, with no tolerance, since a result one bit off is a rounding error.
// Infinity equals itself and needs no special case; NaN would not, and no row expects it.
TEST_P(ParseFloatingPointTest, ReadsWhatFromCharsReadsInBothWidths) {
    const FloatCase& c = GetParam();
    EXPECT_EQ(ParseFloatingPoint<double>(c.text), c.asDouble);
    EXPECT_EQ(ParseFloatingPoint<float>(c.text), c.asFloat);
}

INSTANTIATE_TEST_SUITE_P(Texts, ParseFloatingPointTest, ::testing::ValuesIn(FloatCases()), test::RowName{});

TEST(ParseNumber, TurnsAwayNanAndInfinityButKeepsFiniteValuesAndIntegers) {
    EXPECT_EQ(ParseNumber<double>("nan"), std::nullopt);
    EXPECT_EQ(ParseNumber<float>("nan(12)"), std::nullopt);
    EXPECT_EQ(ParseNumber<float>("inf"), std::nullopt);
    EXPECT_EQ(ParseNumber<double>("-2.5"), -2.5);
    EXPECT_EQ(ParseNumber<int>("-12"), -12);
    EXPECT_EQ(ParseNumber<int>("12x"), std::nullopt);
    // Well-formed, but above 2147483647, the largest 32-bit int: overflow gives no value rather
    // than a wrapped or clamped one.
    EXPECT_EQ(ParseNumber<int>("99999999999"), std::nullopt);
}

#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
// Where the library has a floating-point from_chars, both must agree on
// texts near every kind of value: shortest and long spellings of random bit
// patterns, with the last digit nudged, so that rounding at halfway is hit.
template <class T, class Bits>
void ExpectSameAsFromChars(std::uint64_t seed) {
    std::mt19937_64 random(seed);
    for (int i = 0; i < 20000; ++i) {
        T value{};
        // For float this keeps the low 32 of the 64 random bits. Raw patterns spread over all
        // exponents, and so include subnormals, infinities and NaNs.
        const auto bits = static_cast<Bits>(random());
        std::memcpy(&value, &bits, sizeof value);
        std::array<char, 64> shortest{};
        const auto written = std::to_chars(shortest.data(), shortest.data() + shortest.size(), value);
        std::array<char, 64> long_{};
        // Four significant digits more than a round trip needs: 21 for double, 13 for float. The
        // cast to double is exact.
        std::snprintf(long_.data(), long_.size(), "%.*e", std::numeric_limits<T>::max_digits10 + 3,
                      static_cast<double>(value));
        for (std::string text : {std::string(shortest.data(), written.ptr), std::string(long_.data())}) {
            for (int nudge = 0; nudge < 2; ++nudge) {
                T expected{};
                const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), expected);
                // from_chars stops at the first character it cannot use, so success also requires
                // that it reached the end of the text.
                const bool read = ec == std::errc() && ptr == text.data() + text.size();
                const std::optional<T> got = ParseFloatingPoint<T>(text);
                ASSERT_EQ(got.has_value(), read) << text;
                // NaN differs even from itself, so for it only the acceptance is compared.
                if (read && !std::isnan(expected)) {
                    ASSERT_EQ(*got, expected) << text;
                }
                const std::size_t e = text.find_first_of("eE");
                // The first pass reads the text as written, the second with its last mantissa
                // digit raised, as 1.5e+10 becomes 1.6e+10. A 9 is left alone because it would
                // need a carry; a text without an exponent, such as "inf", is not changed either.
                if (e != std::string::npos && e > 0 && text[e - 1] >= '0' && text[e - 1] < '9') {
                    ++text[e - 1];
                }
            }
        }
    }
}

// Fixed seeds give the same values on every run, so a failure can be repeated.
TEST(ParseFloatingPoint, AgreesWithTheLibrarysFromCharsOnRandomValues) {
    ExpectSameAsFromChars<double, std::uint64_t>(1);
    ExpectSameAsFromChars<float, std::uint32_t>(2);
}
#endif

}  // namespace
}  // namespace obl
