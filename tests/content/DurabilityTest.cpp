// What the store holds when a run dies at any stage of a slot, and what the
// next run makes of it: at most one slot whose file lies in place is missing
// from the manifest on disk, every slot the server was told done is in it,
// and no complete file is loaded twice. Also: recorded files of the wrong
// size, the leftovers of crashed saves and failed attempts, and a storage
// that runs full.

#include <sys/mount.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/content/StoreWorkerSeam.h"
#include "tests/content/SyncFixture.h"
#include "tests/support/ResultFailure.h"

namespace obl {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::TempDir;

class DurabilityTest : public test::SyncTest {
protected:
    /// Three slots of 3000 bytes each.
    DurabilityTest() {
        for (int i = 1; i <= 3; ++i) {
            slots.push_back(Video(i, "v" + std::to_string(i) + ".mp4", Bytes(3000, static_cast<char>('a' + i))));
        }
        ServeManifest(slots);
    }
    std::string Content(int slot) const { return Bytes(3000, static_cast<char>('a' + slot)); }
    std::size_t RequestsFor(int slot) const {
        return server.RequestsTo("/videos/v" + std::to_string(slot) + ".mp4").size();
    }
    LocalManifest OnDisk() const { return LocalManifest::Load(ManifestPath("schule")); }

    /// The store's promise at any moment: at most one slot whose complete
    /// file lies in place is missing from the manifest on disk, and every
    /// slot reported done is in it.
    void ExpectAtMostOneSlotBehind() const {
        const LocalManifest disk = OnDisk();
        int fehlend = 0;
        for (const auto& s : slots) {
            const fs::path file = Folder("schule") / s.fileName;
            std::error_code ec;
            if (fs::is_regular_file(file, ec) && TempDir::Read(file) == Content(s.slot) && !disk.GetFileName(s.slot)) {
                ++fehlend;
            }
        }
        EXPECT_LE(fehlend, 1) << "slots in place but not recorded";
        for (const auto& body : Reports()) {
            const auto j = nlohmann::json::parse(body, nullptr, false);
            if (j.is_object() && j.value("event", "") == "done") {
                EXPECT_TRUE(disk.GetFileName(j.value("slot", 0)).has_value()) << "told done, not recorded: " << body;
            }
        }
    }
    /// The run dies: its component goes, whatever its workers still do;
    /// `release` then lets what the test held go on.
    void Kill(const std::function<void()>& release) {
        engine().Destroy(downloader->gameObject());
        Step();
        ExpectAtMostOneSlotBehind();
        release();
        ASSERT_TRUE(test::WaitForWorkers("Sichern"));
        ASSERT_TRUE(test::WaitForWorkers("Merkdatei"));
        ASSERT_TRUE(test::WaitForHashWorkers());
        ExpectAtMostOneSlotBehind();
        downloader = &engine().CreateObject("VideoDownloader").AddComponent<VideoDownloader>();
        downloader->baseUrl = server.BaseUrl() + "/";
        downloader->apiToken = "token-123";
    }
    /// Steps frames until `done`, checking the store's promise in each.
    bool PumpChecked(const std::function<bool()>& done) {
        return Pump([&] {
            ExpectAtMostOneSlotBehind();
            return done();
        });
    }

    std::vector<Slot> slots;
};

// --- a run that dies ------------------------------------------------------------------

/// Where in the second slot's life the run dies.
enum class Stage { Transfer, Flush, RecordOfTheSlotBefore, ReportOfTheSlotBefore };

struct KillCase {
    const char* name;
    Stage stage;
    /// Requests for slot 2 over both runs.
    std::size_t requestsForSlot2;
};

void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }

class KillTest : public DurabilityTest, public ::testing::WithParamInterface<KillCase> {};

TEST_P(KillTest, TheStoreIsAtMostOneSlotBehindAndTheNextRunLoadsNothingTwice) {
    test::FlushGate flushes;
    test::SaveGate saves;
    auto reportTor = std::make_shared<std::promise<void>>();
    RoutineHandle h;
    switch (GetParam().stage) {
        case Stage::Transfer:
            flushes.Let(1000);
            saves.Let(1000);
            server.ServeStall("/videos/v2.mp4", Content(2), 1000);
            h = Start("schule");
            ASSERT_TRUE(PumpChecked([&] { return server.StalledCount() > 0; }));
            break;
        case Stage::Flush:
            flushes.Let(1);
            saves.Let(1000);
            h = Start("schule");
            ASSERT_TRUE(PumpChecked([&] { return flushes.Arrived() == 2; }));
            break;
        case Stage::RecordOfTheSlotBefore:
            flushes.Let(1000);
            h = Start("schule");
            // Slot 2 is verified and waits for slot 1's record.
            ASSERT_TRUE(PumpChecked([&] { return saves.Arrived() == 1 && flushes.Arrived() == 2; }));
            Pump([] { return false; }, 0.02, 10);
            EXPECT_FALSE(fs::exists(Folder("schule") / "v2.mp4"));
            break;
        case Stage::ReportOfTheSlotBefore:
            flushes.Let(1000);
            saves.Let(1000);
            server.On("POST", "/api/report", [open = reportTor->get_future().share()](const auto&, auto& res) {
                open.wait_for(std::chrono::seconds(5));
                res.status = 200;
            });
            h = Start("schule");
            ASSERT_TRUE(PumpChecked([&] { return Reports().size() == 1; }));
            break;
    }
    EXPECT_TRUE(h.IsRunning());
    Kill([&] {
        server.ReleaseStalls();
        reportTor->set_value();
        flushes.Let(1000);
        saves.Let(1000);
    });
    server.ServeBytes("/videos/v2.mp4", Content(2));
    server.ServeStatus("/api/report", 200);

    RoutineHandle second = Start("schule");
    ASSERT_TRUE(PumpChecked([&] { return !second.IsRunning(); }));
    EXPECT_EQ(verdict, true);
    EXPECT_EQ(OnDisk().entries.size(), 3u);
    EXPECT_EQ(RequestsFor(1), 1u) << "slot 1 lay complete in place";
    EXPECT_EQ(RequestsFor(2), GetParam().requestsForSlot2);
    EXPECT_EQ(RequestsFor(3), 1u);
    for (const auto& s : slots) {
        EXPECT_EQ(TempDir::Read(Folder("schule") / s.fileName), Content(s.slot)) << s.fileName;
    }
}

INSTANTIATE_TEST_SUITE_P(Stages, KillTest,
                         ::testing::Values(KillCase{"InTheTransfer", Stage::Transfer, 2},
                                           KillCase{"InTheFlushBeforeTheRename", Stage::Flush, 1},
                                           KillCase{"WhileTheSlotBeforeIsRecorded", Stage::RecordOfTheSlotBefore, 1},
                                           KillCase{"WhileTheSlotBeforeIsReported", Stage::ReportOfTheSlotBefore, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- files that are not what their record says ----------------------------------------

struct WrongFileCase {
    const char* name;
    std::string content;
};

void PrintTo(const WrongFileCase& c, std::ostream* os) { *os << c.name; }

class WrongRecordedFileTest : public DurabilityTest, public ::testing::WithParamInterface<WrongFileCase> {};

TEST_P(WrongRecordedFileTest, ARecordedFileOfTheWrongSizeIsLoadedAgain) {
    for (const auto& s : slots) {
        Install("schule", s, Content(s.slot));
    }
    TempDir::Write(Folder("schule") / "v2.mp4", GetParam().content);

    EXPECT_EQ(Sync("schule"), true);
    EXPECT_EQ(RequestsFor(1), 0u);
    EXPECT_EQ(RequestsFor(2), 1u);
    EXPECT_EQ(RequestsFor(3), 0u);
    EXPECT_EQ(TempDir::Read(Folder("schule") / "v2.mp4"), Content(2));
}

INSTANTIATE_TEST_SUITE_P(Cases, WrongRecordedFileTest,
                         ::testing::Values(WrongFileCase{"Emptied", ""}, WrongFileCase{"CutShort", Bytes(1200, 'c')},
                                           WrongFileCase{"Grown", Bytes(3001, 'c')}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DurabilityTest, AnUnrecordedFileIsAdoptedOnlyWhenItsDigestIsTheSlots) {
    // Slot 1 lies complete without a record; slot 2 has the right size but
    // other bytes.
    TempDir::Write(Folder("schule") / "v1.mp4", Content(1));
    TempDir::Write(Folder("schule") / "v2.mp4", Bytes(3000, 'z'));

    EXPECT_EQ(Sync("schule"), true);
    EXPECT_EQ(RequestsFor(1), 0u);
    EXPECT_EQ(RequestsFor(2), 1u);
    EXPECT_EQ(TempDir::Read(Folder("schule") / "v2.mp4"), Content(2));
    EXPECT_EQ(OnDisk().entries.size(), 3u);
    ExpectReport(0, {"schule", 1, "done", 3000, ""});
    EXPECT_EQ(log.Count(LogLevel::Info, "Vollständige Datei ohne Eintrag übernommen (Slot 1): 'v1.mp4'"), 1);
}

// --- leftovers --------------------------------------------------------------------------

TEST_F(DurabilityTest, TheRunRemovesWhatCrashedSavesAndEmptyAttemptsLeft) {
    TempDir::Write(Folder("schule") / ".manifest.local.json.tmp-1f2e3d", "{\"entr");
    TempDir::Write(Folder("schule") / ".manifest.local.json.tmp-abc", "");
    TempDir::Write(Folder("schule") / ".other.tmp-abc", "not ours");
    server.ServeStatus("/videos/fehlt.mp4", 404);
    slots.push_back(Slot{4, "", server.Url("/videos/fehlt.mp4"), "fehlt.mp4", 10, ""});
    ServeManifest(slots);
    downloader->maxRetries = 0;

    EXPECT_EQ(Sync("schule"), false);

    std::set<std::string> names;
    for (const auto& item : fs::directory_iterator(Folder("schule"))) {
        names.insert(item.path().filename().string());
    }
    EXPECT_EQ(names, (std::set<std::string>{"manifest.local.json", "v1.mp4", "v2.mp4", "v3.mp4", ".other.tmp-abc"}))
        << "no temporary manifest and no empty partial file of the refused slot";
    EXPECT_TRUE(log.Has(LogLevel::Warning, "Lokales Manifest: 2 liegengebliebene Zwischendateien entfernt"));
}

// --- a full storage ---------------------------------------------------------------------

/// The experience folder on a small file system of its own (tmpfs); skipped
/// where the test may not mount one.
class FullStorageTest : public test::SyncTest {
protected:
    void SetUp() override {
        fs::create_directories(Folder("schule"));
        if (::mount("tmpfs", Folder("schule").c_str(), "tmpfs", 0, "size=64k") != 0) {
            GTEST_SKIP() << "no tmpfs to be mounted here (errno " << errno << ")";
        }
        _mounted = true;
    }
    ~FullStorageTest() override {
        if (_mounted) {
            EXPECT_TRUE(test::WaitForWorkers("Merkdatei"));
            ::umount2(Folder("schule").c_str(), MNT_DETACH);
        }
    }
    bool _mounted = false;
};

TEST_F(FullStorageTest, TheRestOfTheRunFailsAtOnceWithTheCauseAndTheNextRunResumes) {
    const Slot small = Video(1, "klein.mp4", Bytes(8 * 1024, 'k'), "Klein");
    const std::string largeContent = Bytes(200 * 1024, 'g');
    const Slot large = Video(2, "gross.mp4", largeContent, "Groß");
    const Slot after = Video(3, "danach.mp4", Bytes(4 * 1024, 'd'), "Danach");
    const Slot last = Video(4, "zuletzt.mp4", Bytes(4 * 1024, 'z'), "Zuletzt");
    ServeManifest({small, large, after, last});
    // The large file comes once the small one's record is on disk: the
    // storage runs full in its transfer, not in that record's save.
    const std::string manifestFile = ManifestPath("schule");
    server.On("GET", "/videos/gross.mp4", [manifestFile, largeContent](const auto&, auto& res) {
        for (int i = 0; i < 5000 && !LocalManifest::Load(manifestFile).GetFileName(1); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        res.set_content(largeContent, "video/mp4");
    });

    const double start = clock().Now();
    EXPECT_EQ(Sync("schule"), false);
    // One attempt of the slot that ran full, a readable failure text, and
    // none of the retries' 14 s of pauses.
    EXPECT_LT(clock().Now() - start, 6.0);
    EXPECT_EQ(server.RequestsTo("/videos/gross.mp4").size(), 1u);
    EXPECT_EQ(server.RequestsTo("/videos/danach.mp4").size(), 0u);
    EXPECT_EQ(server.RequestsTo("/videos/zuletzt.mp4").size(), 0u);
    EXPECT_EQ(Status(), "Videos konnten nicht geladen werden — bitte Speicher prüfen");

    const auto reports = server.RequestsTo("/api/report");
    ASSERT_EQ(reports.size(), 4u);
    const auto report = [&](std::size_t i) { return nlohmann::json::parse(reports[i].body); };
    const std::int64_t geschrieben = static_cast<std::int64_t>(fs::file_size(Folder("schule") / "gross.mp4.part"));
    EXPECT_GT(geschrieben, 0);
    EXPECT_EQ(report(1)["bytes"], geschrieben) << "what was written";
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(report(i)["event"], "failed");
        EXPECT_EQ(report(i)["error"], "Download fehlgeschlagen nach 4 Versuchen");
        EXPECT_EQ(report(i)["cause"].get<std::string>().rfind("Speicher voll", 0), 0u) << reports[i].body;
    }
    EXPECT_EQ(report(2)["bytes"], 0);

    // Space freed: the next run resumes where the full storage stopped it.
    ASSERT_EQ(::mount("tmpfs", Folder("schule").c_str(), "tmpfs", MS_REMOUNT, "size=1m"), 0) << errno;
    server.ServeBytes("/videos/gross.mp4", largeContent);
    EXPECT_EQ(Sync("schule"), true);
    const auto second = server.RequestsTo("/videos/gross.mp4");
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[1].Header("Range"), "bytes=" + std::to_string(geschrieben) + "-");
    EXPECT_EQ(TempDir::Read(Folder("schule") / "gross.mp4"), largeContent);
}

}  // namespace
}  // namespace obl
