/*
 * Pins down the exact text that numbers, texts and whole patterns turn into under the English,
 * German and invariant cultures. Most number tests are tables run through ExpectAll, which formats
 * one value with one spec; the composite tests go through Format and so also cover brace handling,
 * alignment and faulty placeholders. The culture is passed in explicitly except in the test of the
 * overload without one, which sets the current culture with scoped overrides.
 */
#include "engine/Format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace obl {
namespace {

const Culture& En() { return Culture::English(); }
const Culture& De() { return Culture::German(); }

// One argument formatted with one format: what a single placeholder becomes.
struct NumberCase {
    // Built from the literal in the row, so the literal's C++ type is part of the case: 0.1f and
    // 0.1, or an int8 and an int of -1, can give different texts.
    FormatArg value;
    const char* format;
    // Not owned. The rows point at the objects that the Culture functions return by reference.
    const Culture* culture;
    const char* expected;
};

// The index goes into the trace because the rows have no names. The ASSERT leaves just this
// helper: the remaining rows of the table are skipped, but the calling test goes on.
void ExpectAll(const std::vector<NumberCase>& cases) {
    for (size_t i = 0; i < cases.size(); ++i) {
        const NumberCase& c = cases[i];
        SCOPED_TRACE(testing::Message() << "case " << i << ": format \"" << c.format << "\" in \"" << c.culture->Name()
                                        << "\", want " << c.expected);
        // The result may hold no text, so it is checked before it is dereferenced.
        const auto text = c.value.ToText(c.format, *c.culture);
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(*text, c.expected);
    }
}

TEST(FormatTest, FixedPointUsesTheCulturesDecimalSeparator) {
    EXPECT_EQ(Format(De(), "{0:F1}", 3.5), "3,5");
    EXPECT_EQ(Format(En(), "{0:F1}", 3.5), "3.5");
    EXPECT_EQ(Format(Culture::Invariant(), "{0:F1}", 3.5), "3.5");
}

TEST(FormatTest, HexAndZeroPaddingPatterns) {
    EXPECT_EQ(Format(En(), "{0:x2}", 10), "0a");
    // The pattern 00 sets a minimum of two digits: 5 becomes 05, while 50 stays as it is. This is
    // how minutes and seconds are written.
    EXPECT_EQ(Format(En(), "{0}:{1:00} Minuten", 3, 5), "3:05 Minuten");
    EXPECT_EQ(Format(En(), "{0}:{1:00} Minuten", 3, 50), "3:50 Minuten");
}

TEST(FormatTest, FixedPointRoundsHalfAwayFromZeroOnTheExactBinaryValue) {
    // 0.125 is exact in binary, so it is a true half and goes away from zero to 0.13. 1.005 is
    // stored as 1.00499999999999989..., so it goes down to 1.00. Rounding a shortened decimal text
    // instead would give 1.01. F without a digit count means two decimals.
    ExpectAll({
        {0.5, "F0", &En(), "1"},
        {1.5, "F0", &En(), "2"},
        {2.5, "F0", &En(), "3"},
        {-0.5, "F0", &En(), "-1"},
        {-2.5, "F0", &En(), "-3"},
        {9.5, "F0", &En(), "10"},
        {99.5, "F0", &En(), "100"},
        {0.125, "F2", &En(), "0.13"},
        {0.375, "F2", &De(), "0,38"},
        {-0.125, "F2", &En(), "-0.13"},
        // Stored just below the half: the exact value decides.
        {1.005, "F2", &En(), "1.00"},
        {2.675, "F2", &En(), "2.67"},
        {9.995, "F2", &En(), "9.99"},
        // Stored just above the half.
        {0.05, "F1", &En(), "0.1"},
        {0.15, "F1", &En(), "0.1"},
        {0.25, "F1", &En(), "0.3"},
        // Negative values that round to zero keep their sign.
        {-0.4, "F0", &En(), "-0"},
        {-0.001, "F2", &En(), "-0.00"},
        {-0.0, "F1", &En(), "-0.0"},
        {0.0, "F1", &En(), "0.0"},
        {0.4, "F0", &En(), "0"},
        {123.456, "F", &En(), "123.46"},
        {0.1, "F20", &En(), "0.10000000000000000555"},
        {1e21, "F0", &En(), "1000000000000000000000"},
        {5e-324, "F3", &En(), "0.000"},
        {2.5f, "F0", &En(), "3"},
        {0.1f, "F2", &En(), "0.10"},
        {5, "F1", &De(), "5,0"},
        {-12, "F0", &En(), "-12"},
        {60.0, "f0", &En(), "60"},
    });
}

TEST(FormatTest, DefaultFormatIsTheShortestRoundTripText) {
    // The text has just enough digits to read back as the same value, so 0.1 + 0.2 needs 17 of
    // them. Large and small magnitudes switch to an exponent: for doubles 1e16 is still written
    // out and 1e17 is not. For the float 123456789.0f, stored as 123456792, the digits 12345679
    // are enough, and a zero fills the last place.
    ExpectAll({
        {60.0, "", &En(), "60"},
        {0.5, "", &En(), "0.5"},
        {0.5, "", &De(), "0,5"},
        {2.0199999, "", &En(), "2.0199999"},
        {0.1 + 0.2, "", &En(), "0.30000000000000004"},
        {1.0 / 3.0, "", &En(), "0.3333333333333333"},
        {-1234.5, "", &De(), "-1234,5"},
        {1e16, "", &En(), "10000000000000000"},
        {1e17, "", &En(), "1E+17"},
        {123456789012345680.0, "", &En(), "1.2345678901234568E+17"},
        {1e300, "", &De(), "1E+300"},
        {0.0001, "", &En(), "0.0001"},
        {0.000015, "", &En(), "1.5E-05"},
        {1.5e-5, "", &De(), "1,5E-05"},
        {0.0, "", &En(), "0"},
        {-0.0, "", &En(), "-0"},
        {60.0, "G", &En(), "60"},
        {0.5, "R", &En(), "0.5"},
        // A float keeps float precision.
        {0.1f, "", &En(), "0.1"},
        {1.0f / 3.0f, "", &En(), "0.33333334"},
        {16777216.0f, "", &En(), "16777216"},
        {1e9f, "", &En(), "1E+09"},
        {123456789.0f, "", &En(), "123456790"},
        // Integers print all digits.
        {std::numeric_limits<std::int64_t>::min(), "", &En(), "-9223372036854775808"},
        {std::numeric_limits<std::uint64_t>::max(), "", &En(), "18446744073709551615"},
        {static_cast<std::uint8_t>(200), "", &En(), "200"},
        {static_cast<std::int8_t>(-5), "", &En(), "-5"},
    });
}

TEST(FormatTest, NonFiniteValuesUseTheCulturesSymbols) {
    const double inf = std::numeric_limits<double>::infinity();
    // The spec has no effect on these values: F2, F1 and N0 give the same symbols as the empty
    // format. The sign stays in front of the symbol.
    ExpectAll({
        {std::nan(""), "", &En(), "NaN"},
        {std::nan(""), "F2", &De(), "NaN"},
        {inf, "", &Culture::Invariant(), "Infinity"},
        {-inf, "F1", &Culture::Invariant(), "-Infinity"},
        {inf, "", &De(), "∞"},
        {-inf, "N0", &De(), "-∞"},
    });
}

TEST(FormatTest, IntegerSpecs) {
    // Negative numbers in hex show the two's complement in the width of their own type: -1 is ff
    // as an int8, ffffffff as an int and 16 digits as an int64. The digit count is a minimum, so
    // 4096 with x2 keeps all four digits. D3 counts digits without the sign, hence -007. G3 leaves
    // three significant digits, and 123456 then needs an exponent.
    ExpectAll({
        {5, "D2", &En(), "05"},
        {123, "D2", &En(), "123"},
        {-7, "D3", &En(), "-007"},
        {0, "D", &En(), "0"},
        {255, "x2", &En(), "ff"},
        {255, "X4", &En(), "00FF"},
        {4096, "x2", &En(), "1000"},
        {0, "x2", &En(), "00"},
        {-1, "x2", &En(), "ffffffff"},
        {static_cast<std::int8_t>(-1), "x2", &En(), "ff"},
        {static_cast<std::int16_t>(-2), "X", &En(), "FFFE"},
        {static_cast<std::int64_t>(-1), "x", &En(), "ffffffffffffffff"},
        {static_cast<std::uint8_t>(0xAB), "x2", &En(), "ab"},
        {123456, "G3", &En(), "1.23E+05"},
        {123456, "G", &En(), "123456"},
    });
}

TEST(FormatTest, NumberSpecGroupsThousands) {
    // Rounding comes before grouping: 999.5 first becomes 1000 and then gets its separator. N
    // without a digit count means two decimals.
    ExpectAll({
        {1234567, "N0", &En(), "1,234,567"},
        {1234567, "N0", &De(), "1.234.567"},
        {-1234567, "N0", &De(), "-1.234.567"},
        {123, "N0", &En(), "123"},
        {1000, "N", &En(), "1,000.00"},
        {-1234.56, "N1", &En(), "-1,234.6"},
        {1234567.891, "N2", &De(), "1.234.567,89"},
        {999.5, "N0", &En(), "1,000"},
        {0.5, "N1", &De(), "0,5"},
    });
}

TEST(FormatTest, CustomDigitPatterns) {
    // A 0 prints a digit even where the value has none, while # leaves it out: 0.5 with #.##
    // starts at the point, and 2.0 with 0.0# keeps one decimal. The sign is not counted as a
    // digit, so -5 with 00 is -05. Halves go away from zero, as 5.5 to 06.
    ExpectAll({
        {5, "00", &En(), "05"},
        {50, "00", &En(), "50"},
        {123, "00", &En(), "123"},
        {7, "000", &En(), "007"},
        {0, "00", &En(), "00"},
        {-5, "00", &En(), "-05"},
        {5.5, "00", &En(), "06"},
        {3.14159, "0.00", &De(), "3,14"},
        // Doubles are cut to 15 significant digits first, so the stored
        // 1.00499999999999989... reads as 1.005 here (unlike with F2).
        {1.005, "0.00", &En(), "1.01"},
        {1234567.25, "#,##0.0", &En(), "1,234,567.3"},
        {1234567, "#,##0", &De(), "1.234.567"},
        {0.5, "#.##", &En(), ".5"},
        {2.0, "0.0#", &En(), "2.0"},
        {2.125, "0.0#", &En(), "2.13"},
    });
}

TEST(FormatTest, BooleansCharactersAndTextsIgnoreTheSpec) {
    const std::string owned = "Video";
    // A null text pointer is valid input and formats as empty text.
    const char* none = nullptr;
    EXPECT_EQ(Format(En(), "{0} {1}", true, false), "True False");
    // F2 and x2 are number specs; on texts they are ignored and not treated as a fault, so the
    // placeholder is still replaced.
    EXPECT_EQ(Format(En(), "{0:F2}|{1:x2}|{2}|{3}", "abc", owned, std::string_view("sv"), 'x'), "abc|Video|sv|x");
    EXPECT_EQ(Format(En(), "[{0}]", none), "[]");
    EXPECT_EQ(Format(De(), "Benachrichtigung sichtbar: {0}", true), "Benachrichtigung sichtbar: True");
}

// One pattern and its text for the fixed arguments of the test below.
struct CompositeCase {
    const char* pattern;
    const char* expected;
};

TEST(FormatTest, CompositePatterns) {
    // Arguments: 42, 3.5, "ä".
    const std::vector<CompositeCase> cases{
        {"", ""},
        {"no placeholders", "no placeholders"},
        {"{0}{0} {2}", "4242 ä"},
        {"{{0}}", "{0}"},
        {"{{{0}}}", "{42}"},
        {"{{", "{"},
        {"a}}b", "a}b"},
        {"{1:F1} s", "3.5 s"},
        {"{0,5}|", "   42|"},
        {"{0,-5}|", "42   |"},
        {"{1,6:F2}|", "  3.50|"},
        {"{2,3}|{2,-3}|", "  ä|ä  |"},
        {"{0,1}", "42"},
        // Faults are written out unchanged, and the rest still formats.
        {"{3} {0}", "{3} 42"},
        {"{1:x2} {0}", "{1:x2} 42"},
        {"{0:E2}", "{0:E2}"},
        {"{1:Q}", "{1:Q}"},
        {"{1:0.0.0}", "{1:0.0.0}"},
        {"{a} {}", "{a} {}"},
        {"{ 0}", "{ 0}"},
        {"{0,x}", "{0,x}"},
        {"{0,1000}", "{0,1000}"},
        {"{99999999999999999999}", "{99999999999999999999}"},
        {"tail {0", "tail {0"},
        {"{0{1:F1}", "{03.5"},
        {"a}b", "a}b"},
        {"}", "}"},
        {"{", "{"},
    };
    for (const CompositeCase& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(Format(En(), c.pattern, 42, 3.5, "ä"), c.expected);
    }
}

// The pattern is still parsed without arguments: doubled braces become single ones, and {0} stays
// because no argument has that index.
TEST(FormatTest, PatternWithoutArgumentsKeepsPlaceholders) { EXPECT_EQ(Format(En(), "{0} {{x}}"), "{0} {x}"); }

TEST(FormatTest, SystemTextsReadAsExpected) {
    EXPECT_EQ(Format(De(), "Prüfsumme für '{0}' seit {1:F0} s ohne Fortschritt", "a.mp4", 60.0),
              "Prüfsumme für 'a.mp4' seit 60 s ohne Fortschritt");
    // The unit signs are plain text after the placeholders. 41.11 with F1 loses its second
    // decimal, and the other two values are filled up to two.
    EXPECT_EQ(Format(De(), "Anzeige: {0:F2} m breit in {1:F2} m Abstand = {2:F1}°; ", 1.5, 2.0, 41.11),
              "Anzeige: 1,50 m breit in 2,00 m Abstand = 41,1°; ");
    EXPECT_EQ(Format(En(), "Seit {0} s keine Daten — Abbruch.", 60.0f), "Seit 60 s keine Daten — Abbruch.");
    EXPECT_EQ(Format(En(), "Erneuter Versuch ({0}/{1})...", 1, 3), "Erneuter Versuch (1/3)...");
}

TEST(FormatTest, OverloadWithoutCultureUsesTheCurrentCulture) {
    {
        // Lives for this block alone, so the German culture is gone before the English override
        // below is set.
        const Culture::ScopedOverride german(De());
        EXPECT_EQ(Format("{0:F1}", 3.5), "3,5");
        EXPECT_EQ(Format("{0}", 0.25), "0,25");
    }
    const Culture::ScopedOverride english(En());
    EXPECT_EQ(Format("{0:F1}", 3.5), "3.5");
}

TEST(FormatTest, ToTextIsTheDefaultFormat) {
    // The free function takes no spec and gives the same text as a bare {0}.
    EXPECT_EQ(ToText(0.5, De()), "0,5");
    EXPECT_EQ(ToText(60.0, En()), "60");
}

}  // namespace
}  // namespace obl
