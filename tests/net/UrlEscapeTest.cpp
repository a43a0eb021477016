/*
 * Checks form escaping of URL text through a table of named input and result pairs, plus one
 * separate case for bytes a C string cannot carry. Each row runs as its own test, so a failure
 * points to a single rule: what passes unchanged, what becomes a plus sign, and what becomes a
 * percent sign with two upper-case hex digits.
 */
#include "net/UrlEscape.h"

#include <gtest/gtest.h>

#include "tests/support/CaseName.h"

namespace obl {

namespace {

struct EscapeCase {
    const char* name;
    const char* input;
    const char* escaped;
};

class UrlEscapeTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(UrlEscapeTest, FormEscapesUtf8Bytes) { EXPECT_EQ(UrlEscape::Form(GetParam().input), GetParam().escaped); }

// The umlaut literal is split because a hex escape takes in as many hex digits as follow, so the f
// of "fen" would be read as part of it. Escaping works per byte: ö is C3 B6 in UTF-8 and gives
// %C3%B6.
INSTANTIATE_TEST_SUITE_P(Table, UrlEscapeTest,
                         ::testing::Values(EscapeCase{"Empty", "", ""}, EscapeCase{"StovesId", "oefen", "oefen"},
                                           EscapeCase{"SchoolId", "schule", "schule"},
                                           EscapeCase{"LettersAndDigits", "ABCXYZabcxyz0189", "ABCXYZabcxyz0189"},
                                           EscapeCase{"UnreservedMarks", "-_.*", "-_.*"},
                                           EscapeCase{"SpaceAsPlus", "a b", "a+b"}, EscapeCase{"TwoSpaces", "  ", "++"},
                                           EscapeCase{"LowerUmlaut",
                                                      "\xC3\xB6"
                                                      "fen",
                                                      "%C3%B6fen"},
                                           EscapeCase{"UpperUmlaut", "\xC3\x96", "%C3%96"},
                                           EscapeCase{"EuroSign", "\xE2\x82\xAC", "%E2%82%AC"},
                                           EscapeCase{"QueryMarks", "/?&=#+%", "%2F%3F%26%3D%23%2B%25"},
                                           EscapeCase{"OtherMarks", "~!'()", "%7E%21%27%28%29"},
                                           EscapeCase{"ControlCharacters", "a\nb\tc", "a%0Ab%09c"}),
                         test::RowName{});

// The explicit length 3 keeps the leading NUL, which would otherwise end the text at length zero.
TEST(UrlEscapeBytes, NulAndHighBytesAreEscaped) {
    EXPECT_EQ(UrlEscape::Form(std::string_view("\0\x7F\xFF", 3)), "%00%7F%FF");
}

}  // namespace

}  // namespace obl
