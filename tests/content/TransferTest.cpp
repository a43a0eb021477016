// One transfer attempt against a real loopback server: resume from the
// partial file, the "Range" header, stale and overgrown partial files, the
// idle watch, failing requests and refused URL schemes.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "engine/Format.h"
#include "tests/content/SyncFixture.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/SilentListener.h"

namespace obl {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::TempDir;
using test::TestHttpServer;

// The defaults tell "not called" apart from "called with a failure": a failing attempt reports 0
// bytes, so -1 shows that the callback has not run. `calls` reveals a callback that runs twice.
struct Ergebnis {
    bool success = false;
    std::int64_t bytes = -1;
    std::int64_t durationMs = -1;
    int calls = 0;
};

/// Bytes that this process's "VideoHash" workers have read so far.
std::uint64_t HashWorkerBytesRead() {
    // Linux lists the threads of this process under /proc/self/task, and `comm` holds a thread's
    // name. A thread's entry goes away when it ends, so the sum covers workers that are alive now
    // and can fall back to 0. A test that waits for a byte count therefore needs a worker that is
    // still waiting for more of the file.
    std::uint64_t total = 0;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name != "VideoHash") {
            continue;
        }
        // The file consists of "key: value" lines. `rchar` counts the bytes handed over by read
        // calls, even when they come from the page cache, which is where a freshly written partial
        // file usually still is. If the thread ends before the file is opened, the stream fails
        // and the loop adds nothing.
        std::ifstream io(task.path() / "io");
        std::string key;
        std::uint64_t value = 0;
        while (io >> key >> value) {
            if (key == "rchar:") {
                total += value;
            }
        }
    }
    return total;
}

/// Polls `condition` in real time for at most ten seconds (the workers are
/// real threads; nothing is asserted about the time).
template <typename Condition>
bool Eventually(Condition condition) {
    // 2000 rounds of 5 ms make the ten seconds. The condition is evaluated once more for the
    // return value, so it has to be repeatable and must still hold on that second look.
    for (int i = 0; i < 2000 && !condition(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

// Drives single attempts by starting the download routine directly, without a manifest or a whole
// sync. A test prepares the server and perhaps a partial file, starts the attempt, pumps frames
// until the handle stops running, and then reads `ergebnis`, the log and the two files. The manual
// clock moves with the pumped frames, while the server and the hash workers run in real time.
class TransferTest : public test::SyncTest {
protected:
    TransferTest() {
        fs::create_directories(Folder("schule"));
        Access::CreateDownloadUI(*downloader);
    }

    std::string Ziel() const { return (Folder("schule") / "film.mp4").string(); }
    // Has to match the name under which the downloader keeps its partial file, because tests both
    // plant this file beforehand and inspect it afterwards.
    std::string Teil() const { return Ziel() + ".part"; }

    /// Starts one attempt for `slot` and returns its handle; `ergebnis` fills in.
    RoutineHandle Attempt(const Slot& slot, std::int64_t vorher = 0, std::int64_t gesamt = 0) {
        // Without `gesamt` the slot's own size is the total for the progress, so a lone attempt
        // runs from 0 to 1. `vorher` stands for bytes of earlier slots. The callback captures
        // `this` and writes into the fixture, so the fixture must outlive the routine.
        return downloader->StartRoutine(Access::DownloadWithResume(
            *downloader, slot.url, Ziel(), slot.sizeBytes, slot.sha256, vorher, gesamt > 0 ? gesamt : slot.sizeBytes,
            "Video 1 von 1", [this](bool s, std::int64_t b, std::int64_t d) {
                ergebnis.success = s;
                ergebnis.bytes = b;
                ergebnis.durationMs = d;
                ++ergebnis.calls;
            }));
    }
    void RunAttempt(const Slot& slot, std::int64_t vorher = 0, std::int64_t gesamt = 0) {
        RoutineHandle h = Attempt(slot, vorher, gesamt);
        // A failed ASSERT leaves just this helper, not the test that called it, and it needs a
        // function returning void. The count of one below holds for a second run in the same test
        // only if `ergebnis` was reset in between.
        ASSERT_TRUE(Pump([&] { return !h.IsRunning(); }));
        EXPECT_EQ(ergebnis.calls, 1);
    }
    std::vector<test::TestHttpServer::Request> FileRequests() const { return server.RequestsTo("/videos/film.mp4"); }

    Ergebnis ergebnis;
};

struct ResumeCase {
    const char* name;
    // An empty optional means that there is no partial file, while 0 means that one exists with no
    // bytes in it.
    std::optional<std::size_t> partial;  // bytes of the file already in the partial file
    // Serves both as the length of the file on the server and as the size the slot promises.
    std::size_t size;
    std::optional<std::string> range;  // expected "Range" header; none: no header
    int requests;
};

// GoogleTest finds this overload through the namespace of the argument and then prints a failing
// case by its name instead of dumping its raw bytes.
void PrintTo(const ResumeCase& c, std::ostream* os) { *os << c.name; }

class ResumeTest : public TransferTest, public ::testing::WithParamInterface<ResumeCase> {};

TEST_P(ResumeTest, ResumesFromThePartialFileAndAcceptsTheWholeFile) {
    const ResumeCase& c = GetParam();
    const std::string content = Bytes(c.size);
    const Slot slot = Video(1, "film.mp4", content);
    if (c.partial) {
        // With a size of 900, n = 400 writes the first 400 bytes of the content, n = 0 creates an
        // empty file, and n = 1300 writes 1300 times 'x', which would spoil the result if any of
        // it were kept.
        const std::size_t n = *c.partial;
        // An overgrown partial file holds bytes of no use; a fitting one the head of the file.
        TempDir::Write(Teil(), n > c.size ? Bytes(n, 'x') : content.substr(0, n));
    }

    RunAttempt(slot);

    EXPECT_TRUE(ergebnis.success);
    // The reported count is the size of the finished file, not what travelled over the network:
    // resuming at 400 of 900 fetches 500 bytes and still reports 900.
    EXPECT_EQ(ergebnis.bytes, static_cast<std::int64_t>(c.size));
    EXPECT_EQ(TempDir::Read(Ziel()), content);
    EXPECT_FALSE(fs::exists(Teil()));
    const auto requests = FileRequests();
    // Has to be an ASSERT, since the lines below index the first request. A case that expects no
    // request skips them.
    ASSERT_EQ(static_cast<int>(requests.size()), c.requests);
    if (c.requests > 0) {
        EXPECT_EQ(requests[0].Header("Range"), c.range);
        EXPECT_EQ(requests[0].Header("Authorization"), "Bearer token-123");
        EXPECT_EQ(requests[0].Header("X-Device-Id"), downloader->DeviceId());
    }
}

// The last case looks like a complete partial file, since 0 of 0 bytes are present, yet it expects
// a request. With 900 of 900 the file is verified locally and the server is not asked. An empty
// partial file must not lead to a "bytes=0-" header.
INSTANTIATE_TEST_SUITE_P(Cases, ResumeTest,
                         ::testing::Values(ResumeCase{"NoPartialFile", std::nullopt, 900, std::nullopt, 1},
                                           ResumeCase{"PartialFileOf400", 400, 900, "bytes=400-", 1},
                                           ResumeCase{"CompletePartialFileIsOnlyVerified", 900, 900, std::nullopt, 0},
                                           ResumeCase{"OvergrownPartialFileIsDropped", 1300, 900, std::nullopt, 1},
                                           ResumeCase{"EmptyPartialFileIsReplaced", 0, 900, std::nullopt, 1},
                                           ResumeCase{"ZeroSizeStillAsksTheServer", 0, 0, std::nullopt, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TransferTest, ProgressCountsThePartialFileAndTheEarlierSlots) {
    const std::string content = Bytes(900);
    // Holding back the answer from the first byte on means that nothing downloaded can add to the
    // bar, so its first value comes from the partial file and the earlier slots alone.
    server.ServeStall("/videos/film.mp4", content, 0);
    const Slot slot{1, "", server.Url("/videos/film.mp4"), "film.mp4", 900, test::Sha256Hex(content)};
    TempDir::Write(Teil(), content.substr(0, 400));

    // 1000 bytes of earlier slots plus 400 in the partial file make 1400 of 2000, so the bar has
    // to stand at 0.7 before any further frame is pumped.
    RoutineHandle h = Attempt(slot, 1000, 2000);
    // The first pass of the watch runs in the frame that sends the request.
    EXPECT_FLOAT_EQ(downloader->ProgressBar()->value(), 1400.0f / 2000.0f);

    // The release comes after the request is known to be held, so that the held answer is the one
    // that gets finished.
    ASSERT_TRUE(server.WaitForStalled(1));
    server.ReleaseStalls();
    ASSERT_TRUE(Pump([&] { return !h.IsRunning(); }));
    EXPECT_TRUE(ergebnis.success);
    EXPECT_EQ(TempDir::Read(Ziel()), content);
}

// --- servers that send more than the slot's size ------------------------------------

/// What a hostile or broken server answers for the slot's file.
enum class Ueberlauf {
    /// The file and more after it, chunked, without Content-Length.
    OhneLaenge,
    /// The file and more, announced with a Content-Length of its own.
    FalscheLaenge,
    /// The whole file with 200 to a request for the rest of a partial file.
    GanzeDateiAufRange,
    /// Zeros without end.
    EndloseNullen,
};

struct UeberlaufFall {
    const char* name;
    Ueberlauf antwort;
    /// Bytes of the right file already in the partial file.
    std::size_t teil;
};

void PrintTo(const UeberlaufFall& c, std::ostream* os) { *os << c.name; }

class OverlongAnswerTest : public TransferTest, public ::testing::WithParamInterface<UeberlaufFall> {
protected:
    static constexpr std::size_t kGroesse = 300000;

    /// Serves `antwort` for the file; the endless one stops once the client
    /// has gone (or after a safety limit).
    void ServeHostile(Ueberlauf antwort, const std::string& content) {
        // The content itself is correct here. It becomes too long because it is appended to what
        // is already there: 100000 bytes on disk plus 300000 sent would give 400000.
        if (antwort == Ueberlauf::GanzeDateiAufRange) {
            server.ServeBytes("/videos/film.mp4", content, TestHttpServer::RangeMode::Ignore);
            return;
        }
        // The right file is followed by 900000 bytes of 'q', 1200000 in all, so the first 300000
        // bytes are correct and the length alone gives the answer away. The handlers run on server
        // threads after this function has returned, hence the shared ownership.
        const auto koerper = std::make_shared<std::string>(content + Bytes(3 * kGroesse, 'q'));
        server.On("GET", "/videos/film.mp4", [antwort, koerper](const httplib::Request&, httplib::Response& res) {
            if (antwort == Ueberlauf::FalscheLaenge) {
                res.set_content(*koerper, "application/octet-stream");
                return;
            }
            const bool endlos = antwort == Ueberlauf::EndloseNullen;
            // httplib calls the provider again and again with the number of bytes sent so far.
            // `sink.done()` ends the answer properly, whereas returning false breaks it off.
            res.set_chunked_content_provider(
                "application/octet-stream", [endlos, koerper](std::size_t offset, httplib::DataSink& sink) {
                    static const std::string nullen(65536, '\0');
                    if (!endlos && offset >= koerper->size()) {
                        sink.done();
                        return true;
                    }
                    if (endlos) {
                        // The limit is 268435456 bytes, or 4096 blocks of 65536. Before that, a
                        // failing write to a client that has hung up ends the stream.
                        return offset < (256u << 20) && sink.write(nullen.data(), nullen.size());
                    }
                    // The last block is shorter: after 18 blocks, 1179648 of the 1200000 bytes are
                    // sent and 20352 remain.
                    const std::size_t n = std::min<std::size_t>(65536, koerper->size() - offset);
                    return sink.write(koerper->data() + offset, n);
                });
        });
    }
};

TEST_P(OverlongAnswerTest, TheTransferStopsAtTheSlotsSizeAndTheNextSyncLoadsTheFile) {
    const UeberlaufFall& c = GetParam();
    const std::string content = Bytes(kGroesse);
    ServeHostile(c.antwort, content);
    const Slot slot{1, "Film", server.Url("/videos/film.mp4"), "film.mp4", kGroesse, test::Sha256Hex(content)};
    ServeManifest({slot});
    if (c.teil > 0) {
        TempDir::Write(Teil(), content.substr(0, c.teil));
    }
    // Without retries the first sync makes a single request, which lets the count at the end stand
    // for one request per sync.
    downloader->maxRetries = 0;

    std::uintmax_t groesstesTeil = 0;
    RoutineHandle h = Start("schule");
    ASSERT_TRUE(Pump([&] {
        std::error_code ec;
        groesstesTeil = std::max(groesstesTeil, fs::file_size(Teil(), ec) * !ec);
        return !h.IsRunning();
    }));
    EXPECT_EQ(verdict, false);
    EXPECT_LE(groesstesTeil, kGroesse) << "never a byte past the slot's size on disk";
    // Comparing the whole list also proves that no second warning follows, whichever way the
    // server oversteps the size.
    EXPECT_EQ(log.Messages(LogLevel::Warning),
              std::vector<std::string>{"Server sendet mehr als 300000 Bytes — Abbruch."});
    EXPECT_FALSE(fs::exists(Teil())) << "what arrived is no prefix of the slot's file";
    EXPECT_FALSE(fs::exists(Ziel()));
    for (const std::string& text : StatusTexts()) {
        EXPECT_EQ(text.find("101 %"), std::string::npos) << text;
    }
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_NE(Reports()[0].find("Größe weicht ab (mehr als 300000 Bytes)"), std::string::npos) << Reports()[0];

    // Now the same path answers correctly. Since the rejected partial file is gone, the second
    // sync has nothing to resume, and its request must carry no "Range" header.
    server.ServeBytes("/videos/film.mp4", content);
    EXPECT_EQ(Sync("schule"), true);
    EXPECT_EQ(TempDir::Read(Ziel()), content);
    const auto requests = FileRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].Header("Range"), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Cases, OverlongAnswerTest,
                         ::testing::Values(UeberlaufFall{"TooLongWithoutContentLength", Ueberlauf::OhneLaenge, 0},
                                           UeberlaufFall{"TooLongWithItsOwnContentLength", Ueberlauf::FalscheLaenge, 0},
                                           UeberlaufFall{"WholeFileInsteadOfTheRest", Ueberlauf::GanzeDateiAufRange,
                                                         100000},
                                           UeberlaufFall{"EndlessZeros", Ueberlauf::EndloseNullen, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TransferTest, SixtySecondsOfSilenceAbortKeepingWhatArrived) {
    const std::string content = Bytes(900);
    server.ServeStall("/videos/film.mp4", content, 400);
    const Slot slot{1, "", server.Url("/videos/film.mp4"), "film.mp4", 900, test::Sha256Hex(content)};

    RoutineHandle h = Attempt(slot);
    ASSERT_TRUE(server.WaitForStalled(1));
    // Let the first 400 bytes arrive in real time while hardly any manual time passes.
    ASSERT_TRUE(Pump([&] { return downloader->ProgressBar()->value() >= 400.0f / 900.0f; }, 0.001));
    // Taken once the 400 bytes have shown up on the bar, so the silence is measured from about
    // here. The attempt itself began slightly earlier, which the extra 1000 ms in the upper bound
    // for its duration allows for.
    const double seit = clock().Now();

    // 118 steps of half a second stay one second below the limit, so the watch must not have fired
    // yet.
    RunFor(59.0, 0.5);
    EXPECT_TRUE(h.IsRunning()) << "59 s of silence are not enough";
    EXPECT_EQ(log.Count(LogLevel::Warning, "keine Daten"), 0);
    ASSERT_TRUE(Pump([&] { return !h.IsRunning(); }, 0.5, 10));

    EXPECT_TRUE(log.Has(LogLevel::Warning, "Seit 60 s keine Daten — Abbruch."));
    EXPECT_FALSE(ergebnis.success);
    // A failed attempt reports 0 bytes even though 400 of them stay in the partial file for a
    // later resume.
    EXPECT_EQ(ergebnis.bytes, 0);
    EXPECT_GT(ergebnis.durationMs, 60000);
    EXPECT_LT(ergebnis.durationMs, static_cast<std::int64_t>((clock().Now() - seit) * 1000.0) + 1000);
    EXPECT_EQ(TempDir::Read(Teil()), content.substr(0, 400)) << "the partial file keeps every byte that arrived";
    EXPECT_FALSE(fs::exists(Ziel()));
    server.ReleaseStalls();
}

TEST_F(TransferTest, TheIdleLimitIsASetting) {
    downloader->idleTimeoutSeconds = 2.5f;
    server.ServeStall("/videos/film.mp4", Bytes(900), 0);
    const Slot slot{1, "", server.Url("/videos/film.mp4"), "film.mp4", 900, ""};

    RoutineHandle h = Attempt(slot);
    ASSERT_TRUE(Pump([&] { return !h.IsRunning(); }, 0.25));
    EXPECT_EQ(log.Count(LogLevel::Warning, "keine Daten"), 1);
    // The expected text goes through the engine's own formatter with the same value, so the test
    // does not depend on how a fraction is written out.
    EXPECT_TRUE(log.Has(LogLevel::Warning, Format("Seit {0} s keine Daten — Abbruch.", 2.5f)));
    EXPECT_FALSE(ergebnis.success);
    server.ReleaseStalls();
}

TEST_F(TransferTest, AHandshakeThatNeverEndsIsSilenceForTheIdleWatch) {
    downloader->idleTimeoutSeconds = 40.0f;
    // The connection is met by a peer that stays silent, so the TLS handshake cannot finish and
    // not one byte of an HTTP answer arrives. The idle watch has to count this phase as well.
    test::SilentListener silent;
    const Slot slot{1, "", silent.HttpsUrl("/videos/film.mp4"), "film.mp4", 900, ""};

    RoutineHandle h = Attempt(slot);
    const double start = clock().Now();
    // Half a second short of the limit of 40 s the attempt must still be running without a
    // warning. A separate, shorter limit on connecting would show up here.
    ASSERT_TRUE(Pump([&] { return clock().Now() - start >= 39.5; }, 0.5));
    EXPECT_TRUE(h.IsRunning()) << "no limit on connecting but the idle watch";
    EXPECT_TRUE(log.Messages(LogLevel::Warning).empty());

    ASSERT_TRUE(Pump([&] { return !h.IsRunning(); }, 0.5, 10));
    EXPECT_EQ(log.Messages(LogLevel::Warning), std::vector<std::string>{"Seit 40 s keine Daten — Abbruch."});
    EXPECT_FALSE(ergebnis.success);
    EXPECT_GT(ergebnis.durationMs, 40000);
}

/// Ways the storage refuses the partial file's bytes.
enum class Speicher { Voll, Dateigrenze };

struct SpeicherFall {
    const char* name;
    Speicher speicher;
    const char* ursache;
};

void PrintTo(const SpeicherFall& c, std::ostream* os) { *os << c.name; }

class StorageFullTest : public TransferTest, public ::testing::WithParamInterface<SpeicherFall> {};

TEST_P(StorageFullTest, TheAttemptFailsWithAWarningThatNamesTheCause) {
    const std::string content = Bytes(900);
    const Slot slot = Video(1, "film.mp4", content);
    std::optional<test::FileSizeLimit> grenze;
    if (GetParam().speicher == Speicher::Voll) {
        // Opening the partial file follows the link to the Linux device that refuses each write
        // with "No space left on device". This gives a full disk without filling one.
        fs::create_symlink("/dev/full", Teil());
    } else {
        // The limit lies inside the 900 bytes of the file, so writing fails partway with "File too
        // large". The optional keeps the limit in place for the length of the attempt.
        grenze.emplace(400);
    }

    RunAttempt(slot);
    // Lifted before the checks, so that the limit does not hit files the test process itself
    // writes from here on.
    grenze.reset();

    EXPECT_FALSE(ergebnis.success);
    EXPECT_EQ(ergebnis.bytes, 0);
    const auto warnungen = log.Messages(LogLevel::Warning);
    ASSERT_EQ(warnungen.size(), 1u);
    // `rfind` with position 0 tests for a prefix: it can match at the very start and nowhere else.
    // The operating system's reason is looked for separately in the same message.
    EXPECT_EQ(warnungen[0].rfind("Teildatei nicht beschreibbar: ", 0), 0u) << warnungen[0];
    EXPECT_NE(warnungen[0].find(GetParam().ursache), std::string::npos) << warnungen[0];
    EXPECT_TRUE(log.Messages(LogLevel::Error).empty());
    EXPECT_FALSE(fs::exists(Ziel()));
}

INSTANTIATE_TEST_SUITE_P(Cases, StorageFullTest,
                         ::testing::Values(SpeicherFall{"NoSpaceLeft", Speicher::Voll, "No space left on device"},
                                           SpeicherFall{"FileSizeLimit", Speicher::Dateigrenze, "File too large"}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the digest alongside the transfer ---------------------------------------------

TEST_F(TransferTest, TheDigestFollowsTheGrowingFileSoOnlyTheTailIsLeftWhenTheLastByteLands) {
    constexpr std::size_t kMiB = 1048576;
    const std::string content = Bytes(3 * kMiB + 100);
    // The server sends 2097202 of 3145828 bytes and then pauses, so 1048626 bytes are still to
    // come when it is released.
    server.ServeStall("/videos/film.mp4", content, 2 * kMiB + 50);
    const Slot slot{1,
                    "",
                    server.Url("/videos/film.mp4"),
                    "film.mp4",
                    static_cast<std::int64_t>(content.size()),
                    test::Sha256Hex(content)};

    RoutineHandle h = Attempt(slot);
    EXPECT_EQ(test::HashWorkerCount(), 1) << "the worker starts with the transfer";
    ASSERT_TRUE(server.WaitForStalled(1));
    // While the server holds back the last MiB, the worker reads what is there.
    ASSERT_TRUE(Eventually([] { return HashWorkerBytesRead() >= 2 * kMiB; }));
    EXPECT_TRUE(h.IsRunning());
    EXPECT_EQ(test::HashWorkerCount(), 1);

    server.ReleaseStalls();
    ASSERT_TRUE(Pump([&] { return !h.IsRunning(); }, 0.001));
    EXPECT_TRUE(ergebnis.success);
    EXPECT_EQ(TempDir::Read(Ziel()), content);
    std::vector<std::string> pruefTexte;
    for (const std::string& text : StatusTexts()) {
        if (text.rfind("Prüfe Video 1 von 1… ", 0) == 0) {
            pruefTexte.push_back(text);
        }
    }
    // A digest that is done before the check looks leaves no progress to show.
    if (!pruefTexte.empty()) {
        // With the first 2 MiB digested, the check would begin at roughly 66 %. A start at 0 %
        // would mean that the file is being read again from its beginning.
        EXPECT_NE(pruefTexte.front(), "Prüfe Video 1 von 1… 0 %") << "the check starts with the head already digested";
    }
}

TEST_F(TransferTest, AFileHashedToTheSlotsSizeIsJudgedInTheFrameThatSeesTheTransferEnd) {
    const std::string content = Bytes(2 * 1048576 + 7);
    const Slot slot = Video(1, "film.mp4", content);

    RoutineHandle h = Attempt(slot);
    // No frame runs meanwhile: the transfer ends on its own thread, and the
    // worker, once it has read the slot's size, ends without being told.
    ASSERT_TRUE(Eventually([] { return test::HashWorkerCount() == 0; }));
    // One single frame has to notice the end of the transfer, take the finished digest and move
    // the file into place. A digest started or awaited after the transfer would need further
    // frames.
    Step(0.02);
    EXPECT_FALSE(h.IsRunning());
    EXPECT_TRUE(ergebnis.success);
    EXPECT_EQ(TempDir::Read(Ziel()), content);
}

TEST_F(TransferTest, AResumedDigestCoversTheBytesOfTheEarlierRunToo) {
    const std::string content = Bytes(900);
    const Slot slot = Video(1, "film.mp4", content);
    // An earlier run left 400 bytes that are not the file's.
    TempDir::Write(Teil(), Bytes(400, 'q'));

    RunAttempt(slot);
    EXPECT_FALSE(ergebnis.success);
    EXPECT_TRUE(log.Has(LogLevel::Warning, "Prüfsumme weicht ab — Datei verworfen."));
    EXPECT_FALSE(fs::exists(Teil()));
    EXPECT_FALSE(fs::exists(Ziel()));

    // Resets the call count for the second run. With the bad partial file discarded, that run
    // loads the whole file.
    ergebnis = {};
    RunAttempt(slot);
    EXPECT_TRUE(ergebnis.success);
    EXPECT_EQ(TempDir::Read(Ziel()), content);
}

/// How an attempt whose digest follows it can end without a verdict on it.
enum class Ende { Stille, ZerstoerteKomponente, Fehlerstatus, FalscheGroesse };

struct EndeFall {
    const char* name;
    Ende ende;
};

void PrintTo(const EndeFall& c, std::ostream* os) { *os << c.name; }

class FollowerEndTest : public TransferTest, public ::testing::WithParamInterface<EndeFall> {};

TEST_P(FollowerEndTest, AnAttemptThatEndsWithoutAcceptingLeavesNoWorkerBehind) {
    const std::string content = Bytes(5000);
    const Ende ende = GetParam().ende;
    // These two endings need a transfer that is still open, so the server stops after 1000 of 5000
    // bytes. That gives the test time to see the worker read them and wait for more.
    const bool haengt = ende == Ende::Stille || ende == Ende::ZerstoerteKomponente;
    if (haengt) {
        server.ServeStall("/videos/film.mp4", content, 1000);
    } else if (ende == Ende::Fehlerstatus) {
        server.ServeStatus("/videos/film.mp4", 404);
    } else {
        // Ignores the range: the file overgrows and fails the size test.
        server.ServeBytes("/videos/film.mp4", content, TestHttpServer::RangeMode::Ignore);
        // 400 bytes on disk plus the 5000 of the complete answer would make 5400, which is over
        // the slot's size.
        TempDir::Write(Teil(), content.substr(0, 400));
    }
    downloader->idleTimeoutSeconds = 5.0f;
    const Slot slot{1, "", server.Url("/videos/film.mp4"), "film.mp4", 5000, test::Sha256Hex(content)};

    RoutineHandle h = Attempt(slot);
    if (haengt) {
        ASSERT_TRUE(server.WaitForStalled(1));
        ASSERT_TRUE(Eventually([] { return HashWorkerBytesRead() >= 1000; }));
        EXPECT_EQ(test::HashWorkerCount(), 1);
    }
    if (ende == Ende::ZerstoerteKomponente) {
        // The step after it lets the engine carry out the destruction. This branch checks nothing
        // in `ergebnis`, because a destroyed component does not report back.
        engine().Destroy(downloader->gameObject());
        Step();
    } else {
        ASSERT_TRUE(Pump([&] { return !h.IsRunning(); }, 0.25));
        EXPECT_FALSE(ergebnis.success);
    }
    EXPECT_FALSE(h.IsRunning());
    // Checked while the server still holds its stalled answers, so the worker has to end because
    // the attempt did and not because the connection closed.
    EXPECT_TRUE(test::WaitForHashWorkers()) << "the worker ends with the attempt";
    EXPECT_TRUE(log.Messages(LogLevel::Error).empty()) << "a digest given up is not an error";
    server.ReleaseStalls();
}

INSTANTIATE_TEST_SUITE_P(Cases, FollowerEndTest,
                         ::testing::Values(EndeFall{"IdleAbort", Ende::Stille},
                                           EndeFall{"ComponentDestroyed", Ende::ZerstoerteKomponente},
                                           EndeFall{"HttpError", Ende::Fehlerstatus},
                                           EndeFall{"SizeRejected", Ende::FalscheGroesse}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TransferTest, FailedRequestsFailAtOnceAndLeaveThePartialFile) {
    struct Case {
        int status;
        std::string partial;
    };
    // The cases cover a request without a partial file and two that resume after 3 and 6 bytes.
    // They share one fixture, so the result, the log and the partial file are reset in each round.
    for (const Case& c : {Case{404, ""}, Case{416, "abc"}, Case{500, "abcdef"}}) {
        SCOPED_TRACE(c.status);
        ergebnis = {};
        log.Clear();
        fs::remove(Teil());
        if (!c.partial.empty()) {
            TempDir::Write(Teil(), c.partial);
        }
        // The error page must not land in the partial file.
        server.ServeStatus("/videos/film.mp4", c.status, "<html>Fehlerseite</html>");
        const Slot slot{1, "", server.Url("/videos/film.mp4"), "film.mp4", 900, ""};

        RunAttempt(slot);
        EXPECT_FALSE(ergebnis.success);
        EXPECT_EQ(ergebnis.bytes, 0);
        // An HTTP error is reported through the callback alone; at this level it leaves neither a
        // warning nor an error in the log.
        EXPECT_TRUE(log.Messages(LogLevel::Warning).empty());
        EXPECT_TRUE(log.Messages(LogLevel::Error).empty());
        EXPECT_EQ(TempDir::Read(Teil()), c.partial);
        EXPECT_FALSE(fs::exists(Ziel()));
    }
}

TEST_F(TransferTest, ServerFileShorterThanTheManifestIsRefusedAsUnsatisfiableRange) {
    const std::string content = Bytes(600);
    server.ServeBytes("/videos/film.mp4", content);
    // The partial file already holds all 600 bytes the server has, but the manifest promises 900.
    // The request therefore starts at byte 600, one past the last byte at 599, and that range
    // cannot be served. The partial file is left as it was.
    TempDir::Write(Teil(), content);
    const Slot slot{1, "", server.Url("/videos/film.mp4"), "film.mp4", 900, ""};

    RunAttempt(slot);
    EXPECT_FALSE(ergebnis.success);
    const auto requests = FileRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Header("Range"), "bytes=600-");
    EXPECT_EQ(TempDir::Read(Teil()), content);
}

TEST_F(TransferTest, UrlsOfOtherSchemesAreRefusedBeforeAnyRequest) {
    // The file really exists, so a client that followed the "file" URL would find something to
    // load. The attempt has to fail because of the scheme and not because the target is missing.
    TempDir::Write(data / "geheim.txt", "nur für das Gerät");
    for (const std::string& url : {"file://" + (data / "geheim.txt").string(), std::string("ftp://127.0.0.1/x.mp4"),
                                   std::string("FILE:///etc/hostname"), std::string("/videos/film.mp4"),
                                   std::string("gopher://127.0.0.1:70/")}) {
        SCOPED_TRACE(url);
        ergebnis = {};
        log.Clear();
        const Slot slot{1, "", url, "film.mp4", 17, ""};

        RunAttempt(slot);
        EXPECT_FALSE(ergebnis.success);
        EXPECT_EQ(ergebnis.bytes, 0);
        EXPECT_EQ(log.Count(LogLevel::Warning, "Video-Adresse mit unzulässigem Schema abgelehnt: "), 1);
        EXPECT_FALSE(fs::exists(Teil()));
        EXPECT_FALSE(fs::exists(Ziel()));
    }
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(TransferTest, SchemesAreComparedWithoutCase) {
    const std::string content = Bytes(50);
    Slot slot = Video(1, "film.mp4", content);
    // Replaces the four letters of "http" at the start of the server's URL and leaves the rest
    // alone, so the request still reaches the same route.
    slot.url.replace(0, 4, "HTTP");
    RunAttempt(slot);
    EXPECT_TRUE(ergebnis.success);
}

TEST_F(TransferTest, DestroyingTheComponentMidTransferStopsItAndKeepsThePartialFile) {
    const std::string content = Bytes(900);
    server.ServeStall("/videos/film.mp4", content, 300);
    const Slot slot{1, "", server.Url("/videos/film.mp4"), "film.mp4", 900, ""};

    RoutineHandle h = Attempt(slot);
    ASSERT_TRUE(server.WaitForStalled(1));
    // Waiting for the bar to reach a third makes sure that the 300 bytes have arrived before the
    // component goes away.
    ASSERT_TRUE(Pump([&] { return downloader->ProgressBar()->value() >= 300.0f / 900.0f; }, 0.001));
    engine().Destroy(downloader->gameObject());
    Step();
    EXPECT_FALSE(h.IsRunning());
    EXPECT_EQ(ergebnis.calls, 0);
    // The server may send the remaining 600 bytes from here on. The file is read afterwards, so it
    // also shows that a stopped transfer no longer writes to it.
    server.ReleaseStalls();
    EXPECT_EQ(TempDir::Read(Teil()), content.substr(0, 300));
}

}  // namespace
}  // namespace obl
