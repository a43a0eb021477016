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

// SHA-256 of the three bytes "abc", in lower case; the UpperCaseExpected case below spells the
// same value in capitals.
constexpr const char* kAbcDigest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// Fixture that drives the downloader's two checking routines to their end and keeps what their
// callbacks delivered. Verify runs the whole chain of size, digest and move; Check runs the digest
// step alone and yields its verdict.
class VerifyTest : public test::SyncTest {
protected:
    VerifyTest() { fs::create_directories(Folder("oefen")); }

    std::string TargetFile() const { return (Folder("oefen") / "film.mp4").string(); }
    // The partial file lies in the same folder as its target, so a rename between the two stays
    // within one file system. The inode comparison further down relies on that.
    std::string PartFile() const { return TargetFile() + ".part"; }

    // Runs the full verification and copies the callback's three values into the members. The
    // start time is the current engine time, so durationMs covers this run alone. The counter is
    // not reset between runs, so the check at the end allows one Verify per test.
    void Verify(std::int64_t extent, const std::string& hash) {
        RunToEnd(Access::VerifiziereUndUebernehme(*downloader, PartFile(), TargetFile(), extent, hash, "Video 2 von 5",
                                                  engine().time().realtimeSinceStartup,
                                                  [this](bool s, std::int64_t b, std::int64_t d) {
                                                      success = s;
                                                      bytes = b;
                                                      durationMs = d;
                                                      ++calls;
                                                  }));
        EXPECT_EQ(calls, 1);
    }
    // The result starts out empty, so a routine that ends without calling back gives nullopt,
    // which equals no HashErgebnis and fails the caller's comparison. The check inside the
    // callback catches a second verdict, which would otherwise overwrite the first unseen.
    std::optional<HashErgebnis> Check(const std::string& pfad, const std::string& want) {
        std::optional<HashErgebnis> out;
        RunToEnd(Access::PruefeHash(*downloader, pfad, want, "Video 2 von 5", [&out](HashErgebnis e) {
            EXPECT_FALSE(out.has_value());
            out = e;
        }));
        return out;
    }

    bool success = false;
    // Starts at -1 because a rejected file reports 0 bytes; a callback that never came can thus be
    // told apart from a rejection.
    std::int64_t bytes = -1;
    std::int64_t durationMs = -1;
    int calls = 0;
};

// One file content and the digest it is checked against. Accepted decides which of the two sets of
// checks in the test body applies.
struct DigestCase {
    const char* name;
    std::string content;
    std::string expected;
    bool accepted;
};

// GoogleTest finds this overload through the parameter's namespace and prints the case name
// instead of a dump of the object's bytes.
void PrintTo(const DigestCase& c, std::ostream* os) { *os << c.name; }

// VerifyTest already brings the GoogleTest base class along, so only the parameter interface is
// added; deriving from TestWithParam would bring in a second one.
class DigestTest : public VerifyTest, public ::testing::WithParamInterface<DigestCase> {};

TEST_P(DigestTest, AcceptsOnlyAMatchingDigestAndDeletesACorruptFile) {
    const DigestCase& c = GetParam();
    TempDir::Write(PartFile(), c.content);

    // The extent passed is the content's true length, so the size check cannot be what rejects a
    // file and the digest alone decides.
    Verify(static_cast<std::int64_t>(c.content.size()), c.expected);

    EXPECT_EQ(success, c.accepted);
    if (c.accepted) {
        EXPECT_EQ(bytes, static_cast<std::int64_t>(c.content.size()));
        EXPECT_EQ(TempDir::Read(TargetFile()), c.content);
        EXPECT_TRUE(log.Messages(LogLevel::Warning).empty());
    } else {
        // A rejected file counts as 0 bytes, although all of its content was there.
        EXPECT_EQ(bytes, 0);
        EXPECT_TRUE(log.Has(LogLevel::Warning, "Prüfsumme weicht ab — Datei verworfen."));
        EXPECT_FALSE(fs::exists(TargetFile()));
    }
    // Holds for both outcomes: an accepted file has been renamed away, a rejected one deleted.
    EXPECT_FALSE(fs::exists(PartFile()));
}

// MultiChunkFile has 2 * 1048576 + 5000 = 2102152 bytes, that is two full chunks of one MiB and a
// last one of 5000 bytes, so the digest has to carry over chunk borders and take in a short rest.
// UpperCaseExpected shows that the comparison ignores case, and SurroundingSpacesNeverMatch that
// the expected digest is not trimmed first.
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
    TempDir::Write(PartFile(), "abcde");
    // Five bytes lie on disk and six are announced. The digest belongs to other content and would
    // not match either, so the message about the size shows which check rejected the file.
    Verify(6, kAbcDigest);
    EXPECT_FALSE(success);
    EXPECT_EQ(bytes, 0);
    EXPECT_TRUE(log.Has(LogLevel::Warning, "Größe weicht ab (5 statt 6) — Datei verworfen."));
    EXPECT_FALSE(fs::exists(PartFile()));
}

TEST_F(VerifyTest, AnAcceptedFileReplacesTheOldVersionInOneStep) {
    TempDir::Write(TargetFile(), "alte Fassung");
    TempDir::Write(PartFile(), "abc");
    struct stat before {};
    // The inode has to be read before Verify, because afterwards nothing lies under the partial
    // file's name any more.
    ASSERT_EQ(::stat(PartFile().c_str(), &before), 0);

    Verify(3, kAbcDigest);
    EXPECT_TRUE(success);
    EXPECT_EQ(TempDir::Read(TargetFile()), "abc");
    struct stat afterwards {};
    ASSERT_EQ(::stat(TargetFile().c_str(), &afterwards), 0);
    // A rename keeps the inode. A copy written to the target while the partial file still existed
    // would have a different number, and a reader could have met it half written.
    EXPECT_EQ(afterwards.st_ino, before.st_ino) << "the partial file itself is renamed over the target";
}

TEST_F(VerifyTest, ATargetThatCannotBeReplacedKeepsTheCompletePartialFile) {
    // A regular file cannot be renamed over a directory, and the entry inside also keeps a plain
    // remove from clearing the way.
    TempDir::Write(fs::path(TargetFile()) / "belegt", "x");  // a non-empty folder in the way
    TempDir::Write(PartFile(), "abc");

    Verify(3, kAbcDigest);
    EXPECT_FALSE(success);
    EXPECT_EQ(log.Count(LogLevel::Error, "Datei nicht an ihren Platz zu bringen: "), 1);
    // The content has passed size and digest, so only the move failed; unlike a corrupt file it is
    // kept, with its bytes unchanged.
    EXPECT_EQ(TempDir::Read(PartFile()), "abc");
    EXPECT_TRUE(fs::is_directory(TargetFile()));
}

TEST_F(VerifyTest, TheDurationRunsFromTheStartOfTheAttempt) {
    TempDir::Write(PartFile(), "abc");
    // Puts the start 2.5 s into the past. The reported duration must therefore be at least 2500
    // ms, even though the check itself takes only a few frames; a duration measured from the call
    // would come out far lower.
    const double start = engine().time().realtimeSinceStartup - 2.5;
    std::int64_t dauer = -1;
    RunToEnd(Access::VerifiziereUndUebernehme(*downloader, PartFile(), TargetFile(), 3, "", "Video 1 von 1", start,
                                              [&](bool, std::int64_t, std::int64_t d) { dauer = d; }));
    EXPECT_GE(dauer, 2500);
    // The flush before the rename runs on its worker for a few frames.
    EXPECT_LT(dauer, 4000);
}

TEST_F(VerifyTest, AnUnreadableFileLeavesNoVerdictAndTheFileStays) {
    const std::string folder = (Folder("oefen") / "ordner").string();
    fs::create_directories(folder);

    // A folder gets past the reading of the size and fails only when the digest is formed, while
    // the missing file further down already fails at its size. The two log messages tell these
    // stages apart, yet both end in Unklar and not in a mismatch, for which a file would be
    // deleted.
    EXPECT_EQ(Check(folder, kAbcDigest), HashErgebnis::Unklar);
    EXPECT_EQ(log.Count(LogLevel::Error, "Prüfsumme konnte nicht gebildet werden: "), 1);

    EXPECT_EQ(Check((Folder("oefen") / "fehlt.mp4").string(), kAbcDigest), HashErgebnis::Unklar);
    EXPECT_EQ(log.Count(LogLevel::Error, "Größe für die Prüfsumme nicht lesbar: "), 1);
}

TEST_F(VerifyTest, ProgressTextShowsTheChunksInGerman) {
    // Each finished chunk moves bar and text. How many chunks the main thread
    // sees finish depends on how fast the worker reads, so the file is large
    // enough for the first pass to come before the last chunk, and every
    // text seen must be one of the chunk steps, in order.
    constexpr int kChunks = 32;
    const std::string content = Bytes(kChunks * std::size_t{1048576});
    TempDir::Write(PartFile(), content);
    Access::CreateDownloadUI(*downloader);

    EXPECT_EQ(Check(PartFile(), Sha256Hex(content)), HashErgebnis::Ok);
    ASSERT_FALSE(statusHistory.empty());
    // One below the first possible step, so that a text showing 0 % is accepted as the start.
    int before = -1;
    for (const auto& s : statusHistory) {
        int step = -1;
        for (int k = 0; k <= kChunks; ++k) {
            // Each step is 3.125 points wide, so no two steps round to the same percentage and a
            // text names one step: k = 1 gives 3, k = 4 gives 12.5 and, as lround rounds halves
            // away from zero, 13.
            const int percent = static_cast<int>(std::lround(k * 100.0 / kChunks));
            if (s.text == "Prüfe Video 2 von 5… " + std::to_string(percent) + " %") {
                step = k;
            }
        }
        EXPECT_GE(step, 0) << s.text;
        // Steps may be skipped, but a repeated text or a step backwards fails.
        EXPECT_GT(step, before) << s.text;
        before = step;
    }
}

// Calls the worker's function directly on the test thread, so the result can be read as soon as it
// returns. Two full chunks and a rest of 17 bytes make three finished chunks: the short last one
// counts as well.
TEST(HashTest, DigestsInChunksOfOneMebibyteAndMarksTheEnd) {
    TempDir dir;
    const std::string content = Bytes(2 * 1048576 + 17);
    TempDir::Write(dir / "v.mp4", content);
    auto lauf = std::make_shared<VideoDownloader::HashLauf>();

    VideoDownloaderSeam::BildeHash((dir / "v.mp4").string(), lauf);
    EXPECT_TRUE(lauf->Fertig.load());
    EXPECT_EQ(lauf->HaeppchenFertig.load(), 3);
    EXPECT_EQ(lauf->Berechnet, Sha256Hex(content));
    EXPECT_TRUE(lauf->Fehlertext.empty());
}

TEST(HashTest, AFailureLeavesAMessageAndNoDigest) {
    TempDir dir;
    auto lauf = std::make_shared<VideoDownloader::HashLauf>();
    VideoDownloaderSeam::BildeHash((dir / "fehlt.mp4").string(), lauf);
    // The end mark is set after a failure too; a main thread waiting for it would otherwise wait
    // until its time limit. The error text, not the mark, tells failure from success.
    EXPECT_TRUE(lauf->Fertig.load());
    EXPECT_TRUE(lauf->Berechnet.empty());
    EXPECT_NE(lauf->Fehlertext.find("fehlt.mp4"), std::string::npos) << lauf->Fehlertext;
}

// A worker that blocks on its file: the main thread gives up after 60 s
// without a chunk, the attempt fails, the file stays for the next attempt.
// The file is a pipe, so the worker blocks until the test lets it go.
TEST_F(VerifyTest, AStalledDigestIsGivenUpAndTheFileStays) {
    // Opening a pipe for reading blocks until someone opens it for writing. The expected extent
    // passed below is 0, which matches the size a pipe reports, so the run gets past the size
    // check and reaches the digest.
    ASSERT_EQ(::mkfifo(PartFile().c_str(), 0600), 0);
    bool done = false;
    // Started by hand and not through RunToEnd, because the test has to look at the routine while
    // it is still waiting.
    RoutineHandle h = downloader->StartRoutine(Access::VerifiziereUndUebernehme(
        *downloader, PartFile(), TargetFile(), 0, kAbcDigest, "Video 1 von 1", engine().time().realtimeSinceStartup,
        [&](bool s, std::int64_t b, std::int64_t d) {
            done = true;
            success = s;
            bytes = b;
            durationMs = d;
        }));
    ASSERT_TRUE(h.IsRunning());
    EXPECT_EQ(test::HashWorkerCount(), 1) << "one worker named VideoHash";
    // Blocks until the worker has opened its end; then it waits for data.
    const int writer = ::open(PartFile().c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);

    // Engine time moves in half-second steps to 59 s, just short of the limit, and then by 2 s to
    // 61 s, just past it. No data reaches the pipe in between, so no chunk finishes that could
    // restart the count.
    RunFor(59.0, 0.5);
    EXPECT_TRUE(h.IsRunning());
    RunFor(2.0, 0.5);
    EXPECT_FALSE(h.IsRunning());

    EXPECT_TRUE(done);
    EXPECT_FALSE(success);
    EXPECT_GT(durationMs, 60000);
    EXPECT_TRUE(log.Has(LogLevel::Error, "Prüfsumme für '" + PartFile() +
                                             "' seit 60 s ohne Fortschritt — aufgegeben. Datei bleibt liegen."));
    EXPECT_TRUE(log.Has(LogLevel::Warning, "Prüfsumme unvollständig — Datei bleibt für den nächsten Versuch liegen."));
    // Giving up is not a mismatch: with no verdict on the content, the partial file is neither
    // deleted nor moved.
    EXPECT_TRUE(fs::exists(PartFile()));
    EXPECT_FALSE(fs::exists(TargetFile()));

    // Let the abandoned worker finish before the test ends.
    ASSERT_EQ(::close(writer), 0);
    // Closing the only writer gives the blocked reader its end of file, so the worker can return.
    // With the pipe still open it would go on waiting for data and the wait here could not
    // succeed.
    EXPECT_TRUE(test::WaitForHashWorkers());
}

}  // namespace
}  // namespace obl
