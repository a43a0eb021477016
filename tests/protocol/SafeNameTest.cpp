// The one safe-name rule both sides apply: names that come from outside may
// be joined to a folder only when they cannot leave it and cannot reach a
// file the device's store writes for itself.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "protocol/SafeName.h"
#include "protocol/StoreNames.h"
#include "tests/support/CaseName.h"

namespace obl {
namespace {

// The name is a std::string and not a C string because some rows contain a NUL in the middle. The
// member why explains the row and also supplies the test's name.
struct NameCase {
    std::string name;
    bool safe;
    const char* why;
};

// The reason is printed beside the name, since a name that is empty or holds a NUL would say
// little by itself.
void PrintTo(const NameCase& c, std::ostream* os) { *os << '"' << c.name << "\" (" << c.why << ")"; }

class SafeNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(SafeNameTest, AcceptsOnlyNamesThatStayInTheFolder) {
    EXPECT_EQ(SafeName::IstSichererDateiname(GetParam().name), GetParam().safe);
}

// The rows with a NUL give their length explicitly. Built from the bare literal, "a\0/../x" would
// end at the NUL and become "a", and the part that climbs out would never be tested. Test names
// are made from why, as the file names contain characters GoogleTest does not allow there;
// GoogleTest also needs them to be unique, so two rows must not share a reason.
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
                      NameCase{"ö-ü.mp4", true, "UTF-8"}, NameCase{"Schülerin.mp4", true, "UTF-8 in a word"},
                      // the store's own files
                      NameCase{"manifest.local.json", false, "the local manifest"},
                      NameCase{".manifest.local.json.tmp-3fa9c1", false, "the manifest's temporary file"},
                      NameCase{".manifest.local.json.tmp-", false, "any temporary file of the manifest"},
                      NameCase{"c.mp4.part", false, "another slot's partial file"},
                      NameCase{"manifest.local.json.part", false, "a partial file of the manifest's name"},
                      NameCase{".part", false, "nothing but the ending"},
                      // their neighbours, byte-exact as the store writes them
                      NameCase{"Manifest.local.json", true, "another case of the manifest's name"},
                      NameCase{"manifest.local.json.bak", true, "a longer name"},
                      NameCase{".manifest.local.json", true, "hidden, but no temporary file"},
                      NameCase{".film.mp4.tmp-1", true, "a temporary name of no store file"},
                      NameCase{"c.mp4.PART", true, "the ending in another case"},
                      NameCase{"c.part.mp4", true, "the ending inside the name"}),
    [](const auto& info) { return test::CaseName(info.param.why); });

TEST(SafeNameTest, TheStoresOwnNamesStayInTheFolderYetAreNotSafe) {
    // The names are composed from the StoreNames constants wherever one is used, so the test
    // follows if the store renames its files. The "0" stands for the varying end of a temporary
    // name.
    for (const std::string& name :
         {std::string(StoreNames::MerkdateiName), StoreNames::TempPrefix("manifest.local.json") + "0",
          "film.mp4" + std::string(StoreNames::PartialSuffix)}) {
        // The three checks together show which half of the rule refuses the name: it would stay in
        // the folder, so only its being reserved can make the combined check say no. If
        // IstSichererDateiname lost the reserved check, the last of them would fail.
        EXPECT_TRUE(StoreNames::IsReserved(name)) << name;
        EXPECT_TRUE(SafeName::StaysInFolder(name)) << name;
        EXPECT_FALSE(SafeName::IstSichererDateiname(name)) << name;
    }
}

}  // namespace
}  // namespace obl
