// The video store: paths, the safe-name rule and the completeness tests.

#include <gtest/gtest.h>

#include "content/VideoDownloader.h"
#include "engine/LogCapture.h"
#include "tests/content/VideoDownloaderSeam.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/ResultFailure.h"
#include "tests/support/TempDir.h"

namespace obl {
namespace {

using Access = VideoDownloaderSeam;
using test::TempDir;

// Each test gets a fresh data folder and an engine whose persistentDataPath points at it, then
// lays down files and a manifest and asks VideoDownloader whether the stock is complete. Files and
// entries are written independently, so a test can make them disagree: an entry without its file,
// or a file whose entry has a refused name. The first three tests use the static path and stock
// functions; the last reaches the instance's check through the seam and hands it a folder and a
// manifest directly.
class StoreTest : public test::EngineTest {
protected:
    // The member data is already constructed when this body runs, although it is declared further
    // down.
    StoreTest() { engine().persistentDataPath = data.str(); }

    /// Writes the school folder with `files` and a manifest listing `entries`.
    void StoreSchoolVideos(const std::vector<std::string>& files, const std::vector<LocalManifest::Entry>& entries) {
        const auto folder = std::filesystem::path(VideoDownloader::VerzeichnisFuer("schule"));
        std::filesystem::create_directories(folder);
        for (const auto& f : files) {
            TempDir::Write(folder / f, "video");
        }
        LocalManifest m;
        m.entries = entries;
        // A failed ASSERT leaves this helper alone; the calling test goes on.
        ASSERT_EQ(test::Failure(m.Save((folder / "manifest.local.json").string())), std::nullopt);
    }

    TempDir data;
};

TEST_F(StoreTest, FoldersLieUnderThePersistentDataFolder) {
    EXPECT_EQ(VideoDownloader::WurzelVerzeichnis(), data.str() + "/Videos");
    EXPECT_EQ(VideoDownloader::VerzeichnisFuer("oefen"), data.str() + "/Videos/oefen");
    EXPECT_FALSE(std::filesystem::exists(data / "Videos")) << "asking for a path creates nothing";
}

TEST_F(StoreTest, CompleteStockNeedsAnEntryAndAFileForEveryExpectedSlot) {
    std::vector<std::string> files;
    std::vector<LocalManifest::Entry> entries;
    for (int i = 1; i <= 9; ++i) {
        files.push_back("v" + std::to_string(i) + ".mp4");
        entries.push_back({i, "h", files.back()});
    }
    entries.push_back({10, "h", "fehlt.mp4"});  // entries beyond the expected ones do not matter
    StoreSchoolVideos(files, entries);
    EXPECT_TRUE(VideoDownloader::HatVollstaendigenBestand("schule", 9));
    // Asking for ten brings in the entry whose file was never written. Expecting zero videos is
    // refused rather than trivially fulfilled.
    EXPECT_FALSE(VideoDownloader::HatVollstaendigenBestand("schule", 10));
    EXPECT_FALSE(VideoDownloader::HatVollstaendigenBestand("schule", 0));
    EXPECT_FALSE(VideoDownloader::HatVollstaendigenBestand("../schule", 9));

    // Entry 4 stays in the manifest, so the verdict turns on the file alone.
    std::filesystem::remove(std::filesystem::path(VideoDownloader::VerzeichnisFuer("schule")) / "v4.mp4");
    EXPECT_FALSE(VideoDownloader::HatVollstaendigenBestand("schule", 9));
}

TEST_F(StoreTest, MissingEntryUnsafeNameOrMissingFolderIsIncomplete) {
    LogCapture log;
    EXPECT_FALSE(VideoDownloader::HatVollstaendigenBestand("schule", 1));
    EXPECT_TRUE(log.Entries().empty()) << "a missing folder is not worth a log line";
    StoreSchoolVideos({"a.mp4", "b.mp4"}, {{1, "h", "a.mp4"}, {3, "h", "b.mp4"}});
    // Two entries and two files, but under slots 1 and 3: the slot numbers decide, not the count.
    EXPECT_FALSE(VideoDownloader::HatVollstaendigenBestand("schule", 2));
    // This path leads back to the a.mp4 that does lie in the folder, so it is the name that gets
    // refused.
    StoreSchoolVideos({"a.mp4"}, {{1, "h", "../schule/a.mp4"}});
    EXPECT_FALSE(VideoDownloader::HatVollstaendigenBestand("schule", 1));
    // The manifest file itself and a partial file lie there, yet are no video.
    StoreSchoolVideos({"a.mp4", "b.mp4.part"}, {{1, "h", "manifest.local.json"}, {2, "h", "b.mp4.part"}});
    EXPECT_FALSE(VideoDownloader::HatVollstaendigenBestand("schule", 1));
    EXPECT_FALSE(VideoDownloader::HatVollstaendigenBestand("schule", 2));
}

TEST_F(StoreTest, LocalStockIsCompleteOnlyWithEntriesWhoseFilesAllExist) {
    auto& v = engine().CreateObject("vd").AddComponent<VideoDownloader>();
    TempDir dir;
    TempDir::Write(dir / "a.mp4", "x");
    TempDir::Write(dir / "b.mp4", "x");
    LocalManifest m;
    EXPECT_FALSE(Access::HatVollstaendigenLokalenStand(v, dir.str(), m)) << "no entries, even with files";
    m.entries = {{1, "", "a.mp4"}, {2, "", "b.mp4"}};
    EXPECT_TRUE(Access::HatVollstaendigenLokalenStand(v, dir.str(), m));
    m.entries.push_back({3, "", ""});
    EXPECT_FALSE(Access::HatVollstaendigenLokalenStand(v, dir.str(), m));
    // Now the name is usable, but c.mp4 was never written.
    m.entries.back().fileName = "c.mp4";
    EXPECT_FALSE(Access::HatVollstaendigenLokalenStand(v, dir.str(), m));
}

}  // namespace
}  // namespace obl
