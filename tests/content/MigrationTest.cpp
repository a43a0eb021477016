// Moving the older store layout (loose files in the store root) into the
// stoves experience folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "content/VideoDownloader.h"
#include "engine/LogCapture.h"
#include "tests/content/VideoDownloaderSeam.h"
#include "tests/support/TempDir.h"

namespace obl {
namespace {

namespace fs = std::filesystem;
using Access = VideoDownloaderSeam;
using test::TempDir;

// Each test lays out files below a temporary store root, runs the static migration and compares
// both the folders and the exact log lines. The expected flow is: list the root, move the local
// manifest first and then the other loose files, log each file, and close with a summary of moved
// and left files. The helpers build those log lines, so a change of wording in the downloader has
// to be repeated here. `oefen` lies inside `root`, so the target folder turns up in the listing
// itself and must be passed over.
class MigrationTest : public ::testing::Test {
protected:
    void Migrate() { VideoDownloader::ZieheAltbestandUm(root.string(), oefen.string()); }

    // Names the target folder, not the new file path. `std::to_string` writes the size without
    // grouping.
    std::string Moved(const std::string& name, std::size_t bytes) const {
        return "Altbestand verschoben: '" + name + "' (" + std::to_string(bytes) + " Bytes) → '" + oefen.string() + "'";
    }
    // `left` counts files whose name is taken as well as moves that failed. With one conflict
    // among three files the line is `Summary(2, 1)`.
    std::string Summary(int moved, int left) const {
        return "Altbestand aus '" + root.string() + "' nach '" + oefen.string() + "': " + std::to_string(moved) +
               " Datei(en) verschoben, " + std::to_string(left) + " liegengeblieben.";
    }
    static std::string Stays(const std::string& name) {
        return "Altbestand '" + name + "' bleibt liegen — im Erlebnis gibt es die Datei bereits.";
    }

    TempDir tmp;
    // Only a path: the fixture creates no folder. Tests rely on that to run with a missing root or
    // a missing `oefen`.
    fs::path root = tmp / "Videos";
    // Built from `root`, which is built from `tmp`. Members are initialised in the order they are
    // declared, so these three must keep theirs.
    fs::path oefen = root / "oefen";
    LogCapture log;
};

TEST_F(MigrationTest, TheLegacyStockMovesWithTheManifestFirst) {
    // The manifest is written second and sorts last by name, so neither the order of creation nor
    // the alphabet would put it first by chance.
    TempDir::Write(root / "b.mp4", "bbbb");
    TempDir::Write(root / "manifest.local.json", "{}");
    TempDir::Write(root / "a.mp4", "aa");
    TempDir::Write(root / "c.mp4.part", "c");
    fs::create_directories(oefen);

    Migrate();

    const auto infoPoints = log.Messages(LogLevel::Info);
    // Four moves and the summary. It has to be an ASSERT, because `front` and `back` need a list
    // that is not empty.
    ASSERT_EQ(infoPoints.size(), 5u);
    EXPECT_EQ(infoPoints.front(), Moved("manifest.local.json", 2));
    EXPECT_EQ(infoPoints.back(), Summary(4, 0));
    // Behind the manifest the order is left open, since a directory listing promises none.
    for (const auto& line : {Moved("a.mp4", 2), Moved("b.mp4", 4), Moved("c.mp4.part", 1)}) {
        EXPECT_NE(std::find(infoPoints.begin(), infoPoints.end(), line), infoPoints.end()) << line;
    }
    EXPECT_EQ(log.Entries().size(), infoPoints.size()) << "no warnings or errors";

    EXPECT_EQ(TempDir::Read(oefen / "manifest.local.json"), "{}");
    EXPECT_EQ(TempDir::Read(oefen / "a.mp4"), "aa");
    EXPECT_EQ(TempDir::Read(oefen / "b.mp4"), "bbbb");
    EXPECT_EQ(TempDir::Read(oefen / "c.mp4.part"), "c");
    for (const auto& e : fs::directory_iterator(root)) {
        EXPECT_TRUE(e.is_directory()) << e.path();
    }
}

TEST_F(MigrationTest, TheExperienceFolderIsCreatedWhenMissing) {
    TempDir::Write(root / "a.mp4", "aa");
    Migrate();
    EXPECT_EQ(TempDir::Read(oefen / "a.mp4"), "aa");
    EXPECT_TRUE(log.Has(LogLevel::Info, Summary(1, 0)));
}

TEST_F(MigrationTest, AFileThatExistsInTheExperienceStaysInTheRoot) {
    TempDir::Write(root / "manifest.local.json", "alt");
    TempDir::Write(root / "a.mp4", "aa");
    TempDir::Write(root / "b.mp4", "bb");
    // The manifest goes first, so this also shows that a conflict there does not keep the other
    // two files from moving.
    TempDir::Write(oefen / "manifest.local.json", "neu");

    Migrate();

    EXPECT_EQ(log.Messages(LogLevel::Warning), std::vector<std::string>{Stays("manifest.local.json")});
    EXPECT_TRUE(log.Has(LogLevel::Info, Summary(2, 1)));
    EXPECT_EQ(TempDir::Read(oefen / "manifest.local.json"), "neu");
    EXPECT_EQ(TempDir::Read(root / "manifest.local.json"), "alt");
    EXPECT_EQ(TempDir::Read(oefen / "a.mp4"), "aa");
    EXPECT_EQ(TempDir::Read(oefen / "b.mp4"), "bb");

    log.Clear();
    Migrate();
    // The two moved files are gone from the root, so only the warning and a count of 0 moved, 1
    // left come back.
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{Stays("manifest.local.json"), Summary(0, 1)}))
        << "what stays is tried again on every run";
}

TEST_F(MigrationTest, NothingOfAnyKindIsOverwritten) {
    // Whatever occupies the name in the experience folder wins.
    TempDir::Write(root / "datei.mp4", "alt");
    TempDir::Write(root / "ordner.mp4", "alt");
    TempDir::Write(root / "link.mp4", "alt");
    TempDir::Write(oefen / "datei.mp4", "neu");
    fs::create_directories(oefen / "ordner.mp4");
    // The link points nowhere. `fs::exists` follows links and would call the name free, so only a
    // look at the link itself finds it taken.
    fs::create_symlink(tmp / "nirgends", oefen / "link.mp4");

    Migrate();

    EXPECT_EQ(log.Count(LogLevel::Warning, "bleibt liegen"), 3);
    EXPECT_TRUE(log.Has(LogLevel::Info, Summary(0, 3)));
    for (const char* name : {"datei.mp4", "ordner.mp4", "link.mp4"}) {
        EXPECT_EQ(TempDir::Read(root / name), "alt");
    }
    EXPECT_EQ(TempDir::Read(oefen / "datei.mp4"), "neu");
    EXPECT_TRUE(fs::is_directory(oefen / "ordner.mp4"));
    EXPECT_TRUE(fs::is_symlink(oefen / "link.mp4"));
    // Would exist if the file had been written through the link.
    EXPECT_FALSE(fs::exists(tmp / "nirgends"));
}

TEST_F(MigrationTest, NoLooseFilesMeansNoLog) {
    // Never clears the log, so both uses need everything before them to have stayed silent too.
    const auto quiet = [&](const char* what) {
        SCOPED_TRACE(what);
        Migrate();
        EXPECT_TRUE(log.Entries().empty());
    };
    quiet("no store root");
    EXPECT_FALSE(fs::exists(oefen)) << "nothing is created for nothing";

    TempDir::Write(oefen / "ofen1.mp4", "o");
    TempDir::Write(root / "schule" / "schule1.mp4", "s");
    // Shares the legacy manifest's name but lies one level down, so it is not a loose file.
    TempDir::Write(root / "schule" / "manifest.local.json", "{}");
    quiet("only experience folders");
    EXPECT_EQ(TempDir::Read(root / "schule" / "schule1.mp4"), "s");
    EXPECT_TRUE(fs::exists(root / "schule" / "manifest.local.json"));
    EXPECT_FALSE(fs::exists(oefen / "schule1.mp4"));
}

TEST_F(MigrationTest, ASecondRunMovesNothing) {
    TempDir::Write(root / "manifest.local.json", "{}");
    TempDir::Write(root / "a.mp4", "aa");
    Migrate();
    EXPECT_TRUE(log.Has(LogLevel::Info, Summary(2, 0)));
    log.Clear();
    Migrate();
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(MigrationTest, SymbolicLinksInTheRootAreNoStock) {
    // A regular file outside the store: a type check that follows links would take the link in the
    // root for loose stock and move it.
    TempDir::Write(tmp / "draussen.mp4", "x");
    fs::create_directories(root);
    fs::create_symlink(tmp / "draussen.mp4", root / "verweis.mp4");
    Migrate();
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_TRUE(fs::is_symlink(root / "verweis.mp4"));
    EXPECT_FALSE(fs::exists(oefen / "verweis.mp4"));
}

TEST_F(MigrationTest, SizesAreWrittenInPlainDigits) {
    // Opening an `ofstream` does not create missing folders.
    fs::create_directories(root);
    { std::ofstream(root / "gross.mp4"); }
    // Sets the length without writing the content. Seven digits are enough for grouping to show,
    // as in 1.234.567.
    fs::resize_file(root / "gross.mp4", 1234567);
    Migrate();
    EXPECT_TRUE(log.Has(LogLevel::Info, Moved("gross.mp4", 1234567)));
    EXPECT_EQ(fs::file_size(oefen / "gross.mp4"), 1234567u);
}

TEST_F(MigrationTest, AnUnlistableRootIsAnError) {
    // Puts a plain file where the root folder belongs, so the listing itself fails.
    TempDir::Write(root, "keine Ablage");
    Migrate();
    const auto errors = log.Messages(LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u);
    const std::string prefix = "Altbestand in '" + root.string() + "' nicht auflistbar: ";
    EXPECT_EQ(errors[0].rfind(prefix, 0), 0u) << errors[0];
    EXPECT_GT(errors[0].size(), prefix.size()) << "with the reason";
    // The error stands alone: without a listing there is nothing to sum up.
    EXPECT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(TempDir::Read(root), "keine Ablage");
}

TEST_F(MigrationTest, AFailedMoveLeavesTheSourceAndIsCountedAsLeft) {
    TempDir::Write(root / "a.mp4", "aa");
    TempDir::Write(tmp / "blockiert", "keine Ablage");
    const fs::path destination = tmp / "blockiert" / "oefen";  // under a plain file: no folder can be made there

    VideoDownloader::ZieheAltbestandUm(root.string(), destination.string());

    const auto errors = log.Messages(LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Altbestand 'a.mp4' konnte nicht verschoben werden: ", 0), 0u) << errors[0];
    // Spelled out because `Summary` always names `oefen` as the target, and this test uses another
    // one.
    EXPECT_TRUE(log.Has(LogLevel::Info, "Altbestand aus '" + root.string() + "' nach '" + destination.string() +
                                            "': 0 Datei(en) verschoben, 1 liegengeblieben."));
    EXPECT_EQ(TempDir::Read(root / "a.mp4"), "aa");
}

TEST_F(MigrationTest, MovingAMissingSourceFails) {
    fs::create_directories(oefen);
    // Called directly, because a missing file would not come out of the listing. The target folder
    // exists, so the missing source is the only reason to fail, and it shows as false plus one
    // error.
    EXPECT_FALSE(Access::Verschiebe((root / "weg.mp4").string(), oefen.string()));
    const auto errors = log.Messages(LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Altbestand 'weg.mp4' konnte nicht verschoben werden: ", 0), 0u) << errors[0];
}

}  // namespace
}  // namespace obl
