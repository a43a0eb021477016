// Verification of a transferred file: size, SHA-256 on the "VideoHash"
// worker, the fate of the partial file, and moving an accepted file into
// place.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "tests/content/SyncFixture.h"

namespace obl {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::Sha256Hex;
using test::TempDir;
using HashErgebnis = VideoDownloader::HashErgebnis;

constexpr const char* kAbcDigest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

class VerifyTest : public test::SyncTest {
protected:
    VerifyTest() { fs::create_directories(Folder("oefen")); }

    std::string Ziel() const { return (Folder("oefen") / "film.mp4").string(); }
    std::string Teil() const { return Ziel() + ".part"; }

    void Verify(std::int64_t groesse, const std::string& hash) {
        RunToEnd(Access::VerifiziereUndUebernehme(*downloader, Teil(), Ziel(), groesse, hash, "Video 2 von 5",
                                                  engine().time().realtimeSinceStartup,
                                                  [this](bool s, std::int64_t b, std::int64_t d) {
                                                      success = s;
                                                      bytes = b;
                                                      durationMs = d;
                                                      ++calls;
                                                  }));
        EXPECT_EQ(calls, 1);
    }
    std::optional<HashErgebnis> Pruefe(const std::string& pfad, const std::string& erwartet) {
        std::optional<HashErgebnis> out;
        RunToEnd(Access::PruefeHash(*downloader, pfad, erwartet, "Video 2 von 5", [&out](HashErgebnis e) {
            EXPECT_FALSE(out.has_value());
            out = e;
        }));
        return out;
    }

    bool success = false;
    std::int64_t bytes = -1;
    std::int64_t durationMs = -1;
    int calls = 0;
};

struct DigestCase {
    const char* name;
    std::string content;
    std::string expected;
    bool accepted;
};

void PrintTo(const DigestCase& c, std::ostream* os) { *os << c.name; }

class DigestTest : public VerifyTest, public ::testing::WithParamInterface<DigestCase> {};

TEST_P(DigestTest, AcceptsOnlyAMatchingDigestAndDeletesACorruptFile) {
    const DigestCase& c = GetParam();
    TempDir::Write(Teil(), c.content);

    Verify(static_cast<std::int64_t>(c.content.size()), c.expected);

    EXPECT_EQ(success, c.accepted);
    if (c.accepted) {
        EXPECT_EQ(bytes, static_cast<std::int64_t>(c.content.size()));
        EXPECT_EQ(TempDir::Read(Ziel()), c.content);
        EXPECT_TRUE(log.Messages(LogLevel::Warning).empty());
    } else {
        EXPECT_EQ(bytes, 0);
        EXPECT_TRUE(log.Has(LogLevel::Warning, "Prüfsumme weicht ab — Datei verworfen."));
        EXPECT_FALSE(fs::exists(Ziel()));
    }
    EXPECT_FALSE(fs::exists(Teil()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DigestTest,
    ::testing::Values(DigestCase{"Matching", "abc", kAbcDigest, true},
                      DigestCase{"UpperCaseExpected", "abc",
                                 "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD", true},
                      DigestCase{"NoDigestAcceptsAnyContent", "whatever", "", true},
                      DigestCase{"EmptyFileAgainstTheEmptyDigest", "", Sha256Hex(""), true},
                      DigestCase{"MultiChunkFile", Bytes(2 * 1048576 + 5000), Sha256Hex(Bytes(2 * 1048576 + 5000)),
                                 true},
                      DigestCase{"Differs", "abd", kAbcDigest, false},
                      DigestCase{"SurroundingSpacesNeverMatch", "abc", std::string(" ") + kAbcDigest + " ", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VerifyTest, AWrongSizeDeletesTheFileWithoutADigest) {
    TempDir::Write(Teil(), "abcde");
    Verify(6, kAbcDigest);
    EXPECT_FALSE(success);
    EXPECT_EQ(bytes, 0);
    EXPECT_TRUE(log.Has(LogLevel::Warning, "Größe weicht ab (5 statt 6) — Datei verworfen."));
    EXPECT_FALSE(fs::exists(Teil()));
}

TEST_F(VerifyTest, AnAcceptedFileReplacesTheOldVersionInOneStep) {
    TempDir::Write(Ziel(), "alte Fassung");
    TempDir::Write(Teil(), "abc");
    struct stat vorher {};
    ASSERT_EQ(::stat(Teil().c_str(), &vorher), 0);

    Verify(3, kAbcDigest);
    EXPECT_TRUE(success);
    EXPECT_EQ(TempDir::Read(Ziel()), "abc");
    struct stat nachher {};
    ASSERT_EQ(::stat(Ziel().c_str(), &nachher), 0);
    EXPECT_EQ(nachher.st_ino, vorher.st_ino) << "the partial file itself is renamed over the target";
}

TEST_F(VerifyTest, ATargetThatCannotBeReplacedKeepsTheCompletePartialFile) {
    TempDir::Write(fs::path(Ziel()) / "belegt", "x");  // a non-empty folder in the way
    TempDir::Write(Teil(), "abc");

    Verify(3, kAbcDigest);
    EXPECT_FALSE(success);
    EXPECT_EQ(log.Count(LogLevel::Error, "Datei nicht an ihren Platz zu bringen: "), 1);
    EXPECT_EQ(TempDir::Read(Teil()), "abc");
    EXPECT_TRUE(fs::is_directory(Ziel()));
}

TEST_F(VerifyTest, TheDurationRunsFromTheStartOfTheAttempt) {
    TempDir::Write(Teil(), "abc");
    const double start = engine().time().realtimeSinceStartup - 2.5;
    std::int64_t dauer = -1;
    RunToEnd(Access::VerifiziereUndUebernehme(*downloader, Teil(), Ziel(), 3, "", "Video 1 von 1", start,
                                              [&](bool, std::int64_t, std::int64_t d) { dauer = d; }));
    EXPECT_GE(dauer, 2500);
    // The flush before the rename runs on its worker for a few frames.
    EXPECT_LT(dauer, 4000);
}

TEST_F(VerifyTest, AnUnreadableFileLeavesNoVerdictAndTheFileStays) {
    const std::string ordner = (Folder("oefen") / "ordner").string();
    fs::create_directories(ordner);

    EXPECT_EQ(Pruefe(ordner, kAbcDigest), HashErgebnis::Unklar);
    EXPECT_EQ(log.Count(LogLevel::Error, "Prüfsumme konnte nicht gebildet werden: "), 1);

    EXPECT_EQ(Pruefe((Folder("oefen") / "fehlt.mp4").string(), kAbcDigest), HashErgebnis::Unklar);
    EXPECT_EQ(log.Count(LogLevel::Error, "Größe für die Prüfsumme nicht lesbar: "), 1);
}

TEST_F(VerifyTest, ProgressTextShowsTheChunksInGerman) {
    // Each finished chunk moves bar and text. How many chunks the main thread
    // sees finish depends on how fast the worker reads, so the file is large
    // enough for the first pass to come before the last chunk, and every
    // text seen must be one of the chunk steps, in order.
    constexpr int kChunks = 32;
    const std::string content = Bytes(kChunks * std::size_t{1048576});
    TempDir::Write(Teil(), content);
    Access::CreateDownloadUI(*downloader);

    EXPECT_EQ(Pruefe(Teil(), Sha256Hex(content)), HashErgebnis::Ok);
    ASSERT_FALSE(statusVerlauf.empty());
    int vorher = -1;
    for (const auto& s : statusVerlauf) {
        int schritt = -1;
        for (int k = 0; k <= kChunks; ++k) {
            const int prozent = static_cast<int>(std::lround(k * 100.0 / kChunks));
            if (s.text == "Prüfe Video 2 von 5… " + std::to_string(prozent) + " %") {
                schritt = k;
            }
        }
        EXPECT_GE(schritt, 0) << s.text;
        EXPECT_GT(schritt, vorher) << s.text;
        vorher = schritt;
    }
}

TEST(BildeHashTest, DigestsInChunksOfOneMebibyteAndMarksTheEnd) {
    TempDir dir;
    const std::string content = Bytes(2 * 1048576 + 17);
    TempDir::Write(dir / "v.mp4", content);
    auto lauf = std::make_shared<VideoDownloader::HashLauf>();

    VideoDownloaderTestAccess::BildeHash((dir / "v.mp4").string(), lauf);
    EXPECT_TRUE(lauf->Fertig.load());
    EXPECT_EQ(lauf->HaeppchenFertig.load(), 3);
    EXPECT_EQ(lauf->Berechnet, Sha256Hex(content));
    EXPECT_TRUE(lauf->Fehlertext.empty());
}

TEST(BildeHashTest, AFailureLeavesAMessageAndNoDigest) {
    TempDir dir;
    auto lauf = std::make_shared<VideoDownloader::HashLauf>();
    VideoDownloaderTestAccess::BildeHash((dir / "fehlt.mp4").string(), lauf);
    EXPECT_TRUE(lauf->Fertig.load());
    EXPECT_TRUE(lauf->Berechnet.empty());
    EXPECT_NE(lauf->Fehlertext.find("fehlt.mp4"), std::string::npos) << lauf->Fehlertext;
}

// A worker that blocks on its file: the main thread gives up after 60 s
// without a chunk, the attempt fails, the file stays for the next attempt.
// The file is a pipe, so the worker blocks until the test lets it go.
TEST_F(VerifyTest, AStalledDigestIsGivenUpAndTheFileStays) {
    ASSERT_EQ(::mkfifo(Teil().c_str(), 0600), 0);
    bool fertig = false;
    RoutineHandle h = downloader->StartRoutine(Access::VerifiziereUndUebernehme(
        *downloader, Teil(), Ziel(), 0, kAbcDigest, "Video 1 von 1", engine().time().realtimeSinceStartup,
        [&](bool s, std::int64_t b, std::int64_t d) {
            fertig = true;
            success = s;
            bytes = b;
            durationMs = d;
        }));
    ASSERT_TRUE(h.IsRunning());
    EXPECT_EQ(test::HashWorkerCount(), 1) << "one worker named VideoHash";
    // Blocks until the worker has opened its end; then it waits for data.
    const int writer = ::open(Teil().c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);

    RunFor(59.0, 0.5);
    EXPECT_TRUE(h.IsRunning());
    RunFor(2.0, 0.5);
    EXPECT_FALSE(h.IsRunning());

    EXPECT_TRUE(fertig);
    EXPECT_FALSE(success);
    EXPECT_GT(durationMs, 60000);
    EXPECT_TRUE(log.Has(LogLevel::Error, "Prüfsumme für '" + Teil() +
                                             "' seit 60 s ohne Fortschritt — aufgegeben. Datei bleibt liegen."));
    EXPECT_TRUE(log.Has(LogLevel::Warning, "Prüfsumme unvollständig — Datei bleibt für den nächsten Versuch liegen."));
    EXPECT_TRUE(fs::exists(Teil()));
    EXPECT_FALSE(fs::exists(Ziel()));

    // Let the abandoned worker finish before the test ends.
    ASSERT_EQ(::close(writer), 0);
    EXPECT_TRUE(test::WaitForHashWorkers());
}

}  // namespace
}  // namespace obl
