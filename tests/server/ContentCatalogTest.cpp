/*
 * Builds small content folders on disk and checks which experiences, slots and files a catalog
 * opened on them lets through. Each case writes its files first and opens the catalog afterwards,
 * then asks for the slots of an experience, for single files or for the list of ids. Where
 * something is skipped, the reason is looked up in the log text, which the catalog fills through
 * the fixture's AccessLog. A folder with a slots.json follows that file; one without it gets its
 * slots from the videos it holds.
 */
#include "server/ContentCatalog.h"

#include "server/AccessLog.h"
#include "tests/server/ServerFixture.h"
#include "tests/support/ResultFailure.h"

#include <gtest/gtest.h>

namespace obl::server {
namespace {

namespace fs = std::filesystem;

class ContentCatalogTest : public ::testing::Test {
protected:
    // One level below the temporary folder, so that a case can put files beside the root and still
    // have them cleaned up.
    fs::path Root() const { return _temp.Path() / "root"; }

    // Folds each slot into "slot:file:label" in the order of the listing, so one comparison covers
    // numbers, names, labels and order. A slot without a label ends in a colon, as in "4:c.mp4:".
    std::vector<std::string> FileNames(const ContentCatalog::Listing& listing) {
        std::vector<std::string> names;
        for (const auto& entry : listing.slots) {
            names.push_back(std::to_string(entry.slot) + ":" + entry.fileName + ":" + entry.label);
        }
        return names;
    }

    /// The catalog of Root() as it is now; none (a failure) when it cannot be opened.
    std::unique_ptr<ContentCatalog> OpenCatalog() {
        auto catalog = ContentCatalog::Open(Root(), _log);
        // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value.
        // Callers therefore check the pointer themselves before they use it.
        EXPECT_TRUE(catalog) << obl::test::Failure(catalog).value_or("");
        return catalog ? std::move(*catalog) : nullptr;
    }

    test::TempFolder _temp;
    // Must stay declared before _log, which is constructed on it: members are built in this order
    // and destroyed in reverse.
    std::ostringstream _logText;
    AccessLog _log{_logText};
};

TEST_F(ContentCatalogTest, WithoutSlotsFileVideosInNameOrderBecomeSlots) {
    // b.mp4 is written before a.MP4, so the expected order can't come from the order of creation.
    // The upper-case extension counts as a video too.
    test::WriteFile(Root() / "oefen" / "b.mp4", "bb");
    test::WriteFile(Root() / "oefen" / "a.MP4", "a");
    test::WriteFile(Root() / "oefen" / "c.webm", "ccc");
    test::WriteFile(Root() / "oefen" / "notes.txt", "x");
    test::WriteFile(Root() / "oefen" / ".d.mp4.part", "x");
    test::WriteFile(Root() / "oefen" / ".e.mp4", "x");
    // A folder with a video's name; together with the text file and the two dot files it must not
    // take up a slot number.
    fs::create_directories(Root() / "oefen" / "dir.mp4");
    const auto catalog = OpenCatalog();
    ASSERT_TRUE(catalog);
    const auto listing = catalog->Slots("oefen");
    ASSERT_EQ(listing.status, ContentCatalog::Status::Found);
    EXPECT_EQ(FileNames(listing), (std::vector<std::string>{"1:a.MP4:a", "2:b.mp4:b", "3:c.webm:c"}));
    EXPECT_EQ(listing.slots[1].sizeBytes, 2);
}

TEST_F(ContentCatalogTest, SlotsFileDecidesOrderLabelsAndWhatIsServed) {
    // Slot 2 stands before slot 1, and the listing has to keep that order instead of sorting by
    // number. Slot 3 names a file that doesn't exist and is dropped with a warning.
    test::WriteFile(Root() / "schule" / "slots.json",
                    R"({"slots":[{"slot":2,"label":"Ilvane mit Schülerschar","fileName":"z.mp4"},)"
                    R"({"slot":1,"label":"Am Tor mit Direktor","fileName":"y.mp4"},)"
                    R"({"slot":3,"label":"fehlt","fileName":"missing.mp4"}]})");
    test::WriteFile(Root() / "schule" / "z.mp4", "z");
    test::WriteFile(Root() / "schule" / "y.mp4", "y");
    test::WriteFile(Root() / "schule" / "unlisted.mp4", "u");
    const auto catalog = OpenCatalog();
    ASSERT_TRUE(catalog);
    const auto listing = catalog->Slots("schule");
    EXPECT_EQ(FileNames(listing),
              (std::vector<std::string>{"2:z.mp4:Ilvane mit Schülerschar", "1:y.mp4:Am Tor mit Direktor"}));
    EXPECT_NE(_logText.str().find("slot 3 skipped"), std::string::npos);
    EXPECT_TRUE(catalog->File("schule", "y.mp4"));
    // The video exists in the folder, but slots.json doesn't list it, so it can't be fetched by
    // name either.
    EXPECT_FALSE(catalog->File("schule", "unlisted.mp4"));
    EXPECT_FALSE(catalog->File("schule", "slots.json"));
}

TEST_F(ContentCatalogTest, NamesOfTheDevicesStoreFilesAreNeverListed) {
    const std::vector<std::string> reserved = {"manifest.local.json", "c.mp4.part", ".manifest.local.json.tmp-1"};
    std::string slots = R"({"slots":[)";
    int nr = 1;
    for (const auto& name : reserved) {
        // Each reserved name gets a slot from 1 to 3 in schule and also lies in oefen, which has
        // no slots.json. Every entry ends in a comma, which the c.mp4 entry added after the loop
        // completes.
        slots += R"({"slot":)" + std::to_string(nr++) + R"(,"fileName":")" + name + R"("},)";
        test::WriteFile(Root() / "schule" / name, "x");
        test::WriteFile(Root() / "oefen" / name, "x");
    }
    slots += R"({"slot":4,"fileName":"c.mp4"}]})";
    test::WriteFile(Root() / "schule" / "slots.json", slots);
    test::WriteFile(Root() / "schule" / "c.mp4", "c");
    test::WriteFile(Root() / "oefen" / "c.mp4", "c");
    const auto catalog = OpenCatalog();
    ASSERT_TRUE(catalog);

    const auto listed = catalog->Slots("schule");
    ASSERT_EQ(listed.status, ContentCatalog::Status::Found) << listed.error;
    // The remaining entry keeps the number 4 it was given; slots are not renumbered when others
    // are skipped.
    EXPECT_EQ(FileNames(listed), std::vector<std::string>{"4:c.mp4:"});
    for (int slot = 1; slot <= 3; ++slot) {
        const std::string warning = "slot " + std::to_string(slot) + " skipped, name reserved for the device's store: ";
        EXPECT_NE(_logText.str().find(warning), std::string::npos) << _logText.str();
    }
    EXPECT_EQ(FileNames(catalog->Slots("oefen")), std::vector<std::string>{"1:c.mp4:c"}) << "without slots.json";
    for (const auto& name : reserved) {
        EXPECT_FALSE(catalog->File("schule", name)) << name;
        EXPECT_FALSE(catalog->File("oefen", name)) << name;
    }
}

TEST_F(ContentCatalogTest, OnlyFoldersWithVideosOrASlotsFileAreExperiences) {
    test::WriteFile(Root() / "oefen" / "stufe-01.mp4", "v");
    // The mere presence of slots.json makes the folder an experience, although it lists nothing
    // and there is no video beside it.
    test::WriteFile(Root() / "schule" / "slots.json", "[]");
    test::WriteFile(Root() / "klaenge" / "oefen" / "lob.wav", "RIFF");
    test::WriteFile(Root() / "notizen" / "liesmich.txt", "x");
    // A hidden video doesn't count, so this folder stays out of the list like the ones with just
    // text or sound.
    test::WriteFile(Root() / "leer" / ".neu.mp4", "halb");
    const auto catalog = OpenCatalog();
    ASSERT_TRUE(catalog);
    EXPECT_EQ(catalog->ExperienceIds(), (std::vector<std::string>{"oefen", "schule"}));
}

TEST_F(ContentCatalogTest, BrokenSlotsFileAndUnknownExperiences) {
    test::WriteFile(Root() / "schule" / "slots.json", "{not json");
    fs::create_directories(Root() / ".hidden");
    const auto catalog = OpenCatalog();
    ASSERT_TRUE(catalog);
    const auto broken = catalog->Slots("schule");
    // A folder whose slots.json can't be parsed is reported as Broken, which keeps it apart from
    // an id that doesn't exist.
    EXPECT_EQ(broken.status, ContentCatalog::Status::Broken);
    EXPECT_NE(broken.error.find("slots.json"), std::string::npos);
    // Ids that must not resolve to a folder: an absent one, the parent of the root, a hidden
    // folder that does exist, an empty id and a path of two parts.
    for (const char* id : {"nope", "..", ".hidden", "", "a/b"}) {
        EXPECT_EQ(catalog->Slots(id).status, ContentCatalog::Status::UnknownExperience) << id;
    }
    const auto missing = ContentCatalog::Open(_temp.Path() / "missing", _log);
    EXPECT_EQ(obl::test::Failure(missing), "content root is not a directory: " + (_temp.Path() / "missing").string());
}

TEST_F(ContentCatalogTest, SymlinksOnlyWithinTheContentRoot) {
    test::WriteFile(_temp.Path() / "outside" / "secret.mp4", "secret");
    test::WriteFile(Root() / "shared" / "intro.mp4", "intro");
    fs::create_directories(Root() / "oefen");
    // Sorts before b-intro.mp4. If the link were skipped after numbering, intro would get slot 2;
    // the check for slot 1 rules that out.
    fs::create_symlink(_temp.Path() / "outside" / "secret.mp4", Root() / "oefen" / "a-secret.mp4");
    // Points into another experience's folder, which is allowed because the target still lies
    // within the root.
    fs::create_symlink(Root() / "shared" / "intro.mp4", Root() / "oefen" / "b-intro.mp4");
    fs::create_directory_symlink(_temp.Path() / "outside", Root() / "elsewhere");
    const auto catalog = OpenCatalog();
    ASSERT_TRUE(catalog);
    const auto listing = catalog->Slots("oefen");
    ASSERT_EQ(listing.slots.size(), 1u);
    EXPECT_EQ(listing.slots[0].fileName, "b-intro.mp4");
    EXPECT_EQ(listing.slots[0].slot, 1);
    EXPECT_FALSE(catalog->File("oefen", "a-secret.mp4"));
    EXPECT_EQ(catalog->Slots("elsewhere").status, ContentCatalog::Status::UnknownExperience);
    EXPECT_NE(_logText.str().find("outside the content root"), std::string::npos);
}

}  // namespace
}  // namespace obl::server
