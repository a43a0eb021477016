// The one safe-name rule both sides apply: names that come from outside may
// be joined to a folder only when they cannot leave it.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "protocol/SafeName.h"

namespace obl {
namespace {

struct NameCase {
    std::string name;
    bool safe;
    const char* why;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << '"' << c.name << "\" (" << c.why << ")"; }

class SafeNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(SafeNameTest, AcceptsOnlyNamesThatStayInTheFolder) {
    EXPECT_EQ(SafeName::IstSichererDateiname(GetParam().name), GetParam().safe);
}

INSTANTIATE_TEST_SUITE_P(
    Names, SafeNameTest,
    ::testing::Values(NameCase{"", false, "empty"}, NameCase{"..", false, "the parent folder"},
                      NameCase{"a..b.mp4", false, "two dots anywhere"}, NameCase{"../x", false, "climbs out"},
                      NameCase{"sub/film.mp4", false, "a separator"}, NameCase{"/film.mp4", false, "rooted"},
                      NameCase{"film.mp4/", false, "a trailing separator"},
                      NameCase{std::string("a\0b", 3), false, "an embedded NUL"},
                      NameCase{std::string("a\0/../x", 7), false, "an embedded NUL before a way out"},
                      NameCase{".", true, "one dot is a name"}, NameCase{"film.mp4", true, "plain"},
                      NameCase{"Film 01 (neu).mp4", true, "spaces and brackets"},
                      NameCase{"schule", true, "an experience id"}, NameCase{".versteckt", true, "a hidden name"},
                      NameCase{"ö-ü.mp4", true, "UTF-8"}, NameCase{"Schülerin.mp4", true, "UTF-8 in a word"}));

}  // namespace
}  // namespace obl
