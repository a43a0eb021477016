/*
 * Checks form-style percent-encoding byte by byte, from a table of inputs with their expected
 * output, plus one case for bytes that a C string cannot carry.
 */
#include "net/UrlEscape.h"

#include <gtest/gtest.h>

namespace obl {

namespace {

struct EscapeCase {
    const char* input;
    const char* escaped;
};

class UrlEscapeTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(UrlEscapeTest, FormEscapesUtf8Bytes) { EXPECT_EQ(UrlEscape::Form(GetParam().input), GetParam().escaped); }

// A space becomes "+", so a literal "+" has to become "%2B" to stay distinguishable. The literal
// for "ö" is split before "fen" because a hex escape takes in every hex digit that follows, here
// "f" and "e".
INSTANTIATE_TEST_SUITE_P(Table, UrlEscapeTest,
                         ::testing::Values(EscapeCase{"", ""}, EscapeCase{"oefen", "oefen"},
                                           EscapeCase{"schule", "schule"},
                                           EscapeCase{"ABCXYZabcxyz0189", "ABCXYZabcxyz0189"},
                                           EscapeCase{"-_.*", "-_.*"}, EscapeCase{"a b", "a+b"}, EscapeCase{"  ", "++"},
                                           EscapeCase{"\xC3\xB6"
                                                      "fen",
                                                      "%C3%B6fen"},                  // ö
                                           EscapeCase{"\xC3\x96", "%C3%96"},         // Ö
                                           EscapeCase{"\xE2\x82\xAC", "%E2%82%AC"},  // €
                                           EscapeCase{"/?&=#+%", "%2F%3F%26%3D%23%2B%25"},
                                           EscapeCase{"~!'()", "%7E%21%27%28%29"}, EscapeCase{"a\nb\tc", "a%0Ab%09c"}));

TEST(UrlEscapeBytes, NulAndHighBytesAreEscaped) {
    // The explicit length of 3 keeps the leading NUL; without it the view would be empty.
    EXPECT_EQ(UrlEscape::Form(std::string_view("\0\x7F\xFF", 3)), "%00%7F%FF");
}

}  // namespace

}  // namespace obl
