// The sync run end to end against a real loopback server: planning, loading,
// retries with their pauses, reports, the offline verdict, unsafe and
// repeated entries, sizes past the int64 range, the legacy migration, the
// keep-alive pairs, storage that refuses the folder or the manifest, and a
// run that ends early because the component is destroyed or stopped.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/Canvas.h"
#include "tests/content/StoreWorkerSeam.h"
#include "tests/content/SyncFixture.h"
#include "tests/support/ResultFailure.h"

namespace obl {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::TempDir;

// Runs whole syncs against the fixture's loopback server and checks what they leave behind: files,
// local manifest, reports, status texts and sounds. A test prepares the server and the local
// stock, starts the run, and Pump steps frames of the manual clock until the routine ends. This
// base adds queries over the recorded requests and texts, a manifest answer that can be held back,
// and a check that a run released what it took. Table tests derive from it through
// SyncRunCaseTest; the save tests add a gate on the save worker, which makes the order of record,
// report and verdict visible.
class SyncRunTest : public test::SyncTest {
protected:
    // Counts requests, not files: a retry or a resume of the same video adds one each time.
    // Manifest and report requests have other paths and are left out, so 0 means the run asked for
    // no video at all.
    int VideoRequests() const {
        int n = 0;
        for (const auto& r : server.Requests()) {
            if (r.path.rfind("/videos/", 0) == 0) {
                ++n;
            }
        }
        return n;
    }
    /// Index of the first status text equal to `text` at or after `from`; -1 if none.
    int StatusIndex(const std::string& text, int from = 0) const {
        for (int i = from; i < static_cast<int>(statusHistory.size()); ++i) {
            if (statusHistory[static_cast<std::size_t>(i)].text == text) {
                return i;
            }
        }
        return -1;
    }
    // Manual time of the first frame in which Observe saw the text, or -1 if it was never shown.
    // Subtracted from the clock after a run, it tells how long the text stood.
    double StatusTime(const std::string& text) const {
        const int i = StatusIndex(text);
        return i < 0 ? -1.0 : statusHistory[static_cast<std::size_t>(i)].seekTime;
    }
    /// The manifest request gets `status` and `body` only once StartHeld has
    /// seen the run begin. A loopback answer can otherwise come before the
    /// run first waits for it, so that a run with nothing to load ends within
    /// Start and no frame ever shows its first text.
    void ServeManifestHeld(int status, const std::string& body) {
        // StartHeld fulfils this promise, and a promise can be fulfilled once only, so each held
        // run needs its own call of this method before StartHeld.
        _manifestGate = std::make_shared<std::promise<void>>();
        // A shared_future can be copied along with the handler and waited on by more than one
        // request; once the promise is fulfilled, later requests pass at once.
        server.On("GET", "/api/manifest",
                  [open = _manifestGate->get_future().share(), status, body](const auto&, auto& res) {
                      // The wait is bounded, so a test that fails before StartHeld does not leave
                      // the server's handler hanging: after 5 s the answer goes out anyway.
                      open.wait_for(std::chrono::seconds(5));
                      res.status = status;
                      res.set_content(body, "application/json");
                  });
    }
    RoutineHandle StartHeld(const std::string& id) {
        // Start has called Observe by the time it returns, so the run's first text is in
        // statusHistory before the server can answer.
        RoutineHandle h = Start(id);
        _manifestGate->set_value();
        return h;
    }
    std::string ManifestJson(const std::vector<Slot>& slots) const {
        VideoManifest m;
        m.slots = slots;
        return m.ToJson();
    }

    /// The events reported for `slot`, in the order the server got them.
    std::vector<std::string> ReportEvents(int slot) const {
        std::vector<std::string> events;
        for (const auto& body : Reports()) {
            // With exceptions switched off, a body that is not JSON gives a discarded value, which
            // is_object turns away: a malformed report is skipped here instead of ending the test
            // with an exception.
            const auto j = nlohmann::json::parse(body, nullptr, false);
            // A report without a slot reads as slot 0, which matches none of the slots used here,
            // as they start at 1.
            if (j.is_object() && j.value("slot", 0) == slot) {
                events.push_back(j.value("event", std::string()));
            }
        }
        return events;
    }

    // What a run takes at its start and has to give back however it ends: the running flag, the
    // engine's background setting, the wake lock and the foreground service. The check of
    // runInBackground fits only runs that began with it off; a test that turns it on beforehand
    // has to check it by itself.
    void ExpectCleanedUp() {
        EXPECT_FALSE(VideoDownloader::LaeuftDownload());
        EXPECT_FALSE(engine().runInBackground);
        EXPECT_EQ(bridge.WakeLocksHeld(), 0);
        EXPECT_FALSE(bridge.LadeDienstRunning());
    }

private:
    std::shared_ptr<std::promise<void>> _manifestGate;
};

/// A sync run test over a table of cases `Case`, each with a fresh fixture;
/// every case names itself with `name`.
template <class Case>
class SyncRunCaseTest : public SyncRunTest, public ::testing::WithParamInterface<Case> {};

// The result becomes part of the test's name, where GoogleTest accepts only letters, digits and
// underscores and wants no name twice within a suite. The name fields of the case tables have to
// keep to that.
constexpr auto CaseName = [](const auto& info) { return std::string(info.param.name); };

// --- nothing to do -------------------------------------------------------------------

struct NothingCase {
    const char* name;
    bool withSlots;  // the manifest lists the installed slot and one without a name
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case by its name
// instead of dumping the struct's bytes. The other case tables do the same.
void PrintTo(const NothingCase& c, std::ostream* os) { *os << c.name; }

using NothingToLoadTest = SyncRunCaseTest<NothingCase>;

TEST_P(NothingToLoadTest, EndsWithTheSuccessTextForOneSecondAndNoReport) {
    const Slot a{1, "Ofen", server.Url("/videos/a.mp4"), "a.mp4", 3, test::Sha256Hex("abc")};
    // Without a file name there is nothing to store this slot under. The run passes over it
    // silently: no error line, no request, and the verdict stays true, unlike with a name that is
    // present but unsafe.
    const Slot withoutName{2, "Ohne Namen", server.Url("/videos/x.mp4"), "", 5, ""};
    // Recorded with the digest the server announces, which makes slot 1 up to date.
    Install("oefen", a, "abc");
    ServeManifestHeld(200,
                      ManifestJson(GetParam().withSlots ? std::vector<Slot>{a, withoutName} : std::vector<Slot>{}));

    RoutineHandle h = StartHeld("oefen");
    EXPECT_TRUE(VideoDownloader::LaeuftDownload());
    ASSERT_TRUE(Pump([&] { return !h.IsRunning(); }, 0.01));

    EXPECT_EQ(verdict, true);
    EXPECT_EQ(VideoRequests(), 0);
    EXPECT_TRUE(Reports().empty());
    ASSERT_FALSE(statusHistory.empty());
    EXPECT_EQ(statusHistory.front().text, "Prüfe Videostand...");
    EXPECT_EQ(statusHistory.back().text, "Alle Videos geladen!");
    EXPECT_EQ(downloader->DownloadCanvas(), nullptr) << "the panel is removed";
    // Frames are 0.01 s long, so the second of display can end up to one frame beside its due
    // time; 0.015 leaves room for one such frame, but not for two.
    EXPECT_NEAR(clock().Now() - StatusTime("Alle Videos geladen!"), 1.0, 0.015);
    EXPECT_EQ(soundStarts.size(), 1u) << "the success sound";
    EXPECT_TRUE(log.Messages(LogLevel::Error).empty());
    ExpectCleanedUp();
}

INSTANTIATE_TEST_SUITE_P(Cases, NothingToLoadTest,
                         ::testing::Values(NothingCase{"UpToDate", true}, NothingCase{"EmptyList", false}), CaseName);

TEST_F(SyncRunTest, AHostWithoutADisplayToReadGetsTheVerdictOneFrameAfterTheSuccessText) {
    downloader->successDisplaySeconds = 0.0f;
    ServeManifestHeld(200, ManifestJson({}));

    RoutineHandle h = StartHeld("oefen");
    ASSERT_TRUE(Pump([&] { return !h.IsRunning(); }, 0.01));

    EXPECT_EQ(verdict, true);
    EXPECT_EQ(statusHistory.back().text, "Alle Videos geladen!");
    // Even with no display time the run yields once after setting the text, here for one frame of
    // 0.01 s. The narrow tolerance rules out both an end in the same frame and a second frame of
    // waiting.
    EXPECT_NEAR(clock().Now() - StatusTime("Alle Videos geladen!"), 0.01, 1e-6);
    EXPECT_EQ(downloader->DownloadCanvas(), nullptr);
    EXPECT_EQ(soundStarts.size(), 1u) << "the success sound";
}

// --- loading -------------------------------------------------------------------------

TEST_F(SyncRunTest, LoadsWhatIsMissingRecordsAndReportsIt) {
    // Slot 1 is served as well as installed, so a needless download of it would succeed and be
    // noticed as a request.
    const Slot a = Video(1, "a.mp4", "abc", "Ofen");
    const std::string contentB = Bytes(5000);
    const Slot b = Video(2, "b.mp4", contentB, "Küche");
    Install("schule", a, "abc");
    ServeManifest({a, b});

    EXPECT_EQ(Sync("schule"), true);

    EXPECT_EQ(server.RequestsTo("/videos/a.mp4").size(), 0u);
    ASSERT_EQ(server.RequestsTo("/videos/b.mp4").size(), 1u);
    EXPECT_EQ(TempDir::Read(Folder("schule") / "b.mp4"), contentB);
    const LocalManifest local = LocalManifest::Load(ManifestPath("schule"));
    ASSERT_EQ(local.entries.size(), 2u);
    EXPECT_EQ(local.entries[1], (LocalManifest::Entry{2, b.sha256, "b.mp4"}));

    ASSERT_EQ(Reports().size(), 1u);
    ExpectReport(0, {"schule", 2, "done", 5000, ""});
    EXPECT_EQ(server.RequestsTo("/api/report")[0].Header("Authorization"), "Bearer token-123");

    // The numbers count what has to be loaded, not what the server lists: of two slots one is up
    // to date, which leaves "1 von 1".
    EXPECT_NE(std::find(overallHistory.begin(), overallHistory.end(), "Video 1 von 1: Küche"), overallHistory.end());
    EXPECT_EQ(StatusTexts().back(), "Alle Videos geladen!");
    ExpectCleanedUp();
}

struct OldNameCase {
    const char* name;
    std::string alterName;  // as the local manifest remembers it
    bool oldFileGone;
};

void PrintTo(const OldNameCase& c, std::ostream* os) { *os << c.name; }

using NewVersionTest = SyncRunCaseTest<OldNameCase>;

TEST_P(NewVersionTest, ANewVersionReplacesTheOldFileUnlessTheRememberedNameIsUnsafe) {
    const OldNameCase& c = GetParam();
    TempDir::Write(Folder("schule") / "alt.mp4", "alte Fassung");
    // For "../alt.mp4" this lands one level up, in Videos, and is the file that must survive. For
    // "alt.mp4" it merely writes the file above once more.
    TempDir::Write(Folder("schule") / c.alterName, "alte Fassung");
    LocalManifest old;
    // The same slot number as the server's entry with another digest and name: this is what makes
    // neu.mp4 a new version of slot 1.
    old.Set(1, test::Sha256Hex("alte Fassung"), c.alterName);
    ASSERT_EQ(test::Failure(old.Save(ManifestPath("schule"))), std::nullopt);
    const Slot newFile = Video(1, "neu.mp4", "neue Fassung", "Herd");
    ServeManifest({newFile});

    EXPECT_EQ(Sync("schule"), true);
    EXPECT_EQ(TempDir::Read(Folder("schule") / "neu.mp4"), "neue Fassung");
    // The remembered name is used for a deletion, so it has to pass the name rule first.
    // "../alt.mp4" is logged and its file left alone, while "alt.mp4" is removed. Neither outcome
    // affects the verdict or the new entry.
    EXPECT_EQ(fs::exists(Folder("schule") / c.alterName), !c.oldFileGone);
    EXPECT_EQ(log.Has(LogLevel::Error,
                      "Unsicherer alter Dateiname in der Merkdatei übersprungen (Slot 1): '" + c.alterName + "'"),
              !c.oldFileGone);
    EXPECT_EQ(LocalManifest::Load(ManifestPath("schule")).GetFileName(1), "neu.mp4");
}

INSTANTIATE_TEST_SUITE_P(Cases, NewVersionTest,
                         ::testing::Values(OldNameCase{"SafeOldName", "alt.mp4", true},
                                           OldNameCase{"UnsafeOldName", "../alt.mp4", false}),
                         CaseName);

// --- failing slots -------------------------------------------------------------------

struct FailCase {
    const char* name;
    int status;  // 0: the server's file is shorter than announced (416 on resume)
    const char* error;
    const char* cause;
};

void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }

using FailingSlotTest = SyncRunCaseTest<FailCase>;

TEST_P(FailingSlotTest, FailsEveryAttemptWithGrowingPausesReportsAndGoesOn) {
    Slot stove{1, "Herd", server.Url("/videos/herd.mp4"), "herd.mp4", 10, ""};
    // The partial file already holds the 3 bytes the server has, while 10 are announced. The
    // transfer therefore resumes with "bytes=3-", which starts past the end of a 3-byte file, and
    // the server answers 416.
    if (GetParam().status == 0) {
        server.ServeBytes("/videos/herd.mp4", "abc");
        TempDir::Write(Folder("schule") / "herd.mp4.part", "abc");
    } else {
        server.ServeStatus("/videos/herd.mp4", GetParam().status);
    }
    const Slot table = Video(2, "tisch.mp4", "tisch", "Tisch");
    ServeManifest({stove, table});

    EXPECT_EQ(Sync("schule", 0.01), false);

    const auto& attempts = requestTimes["/videos/herd.mp4"];
    // One first attempt and three retries.
    ASSERT_EQ(attempts.size(), 4u);
    // The times compared are the manual clock's, taken in the frame in which Observe first saw
    // each request. For i = 1, 2, 3 the shift gives pauses of 2, 4 and 8, with upper bounds of 3,
    // 6 and 12. Each bound lies below the next pause, so a pause that grew too early would fail.
    for (std::size_t i = 1; i < attempts.size(); ++i) {
        const double pause = 1 << i;  // 2, 4, 8 s of real time
        // A request is seen when the loopback server has it, some frames
        // after it was sent on a busy machine; half a pause of slack still
        // tells the growing pauses apart.
        EXPECT_GE(attempts[i] - attempts[i - 1], pause - 1e-6) << "attempt " << i;
        EXPECT_LT(attempts[i] - attempts[i - 1], pause * 1.5) << "attempt " << i;
    }
    // A refused resume neither lengthens nor discards the partial file, so each retry asks from
    // the same offset.
    if (GetParam().status == 0) {
        for (const auto& r : server.RequestsTo("/videos/herd.mp4")) {
            EXPECT_EQ(r.Header("Range"), "bytes=3-");
        }
    }
    // Observe counts a start when the source goes from silent to playing. The clips last 0.05 s
    // and have ended long before the next attempt, so the four sounds are counted separately.
    EXPECT_EQ(soundStarts.size(), 4u) << "one error sound per failed attempt, no success sound";

    // Each search begins where the last one matched, so the texts must have appeared in this
    // order, with the failure text after the last retry.
    int i = StatusIndex("Erneuter Versuch (1/3)...");
    EXPECT_GE(i, 0);
    i = StatusIndex("Erneuter Versuch (2/3)...", i);
    EXPECT_GE(i, 0);
    i = StatusIndex("Erneuter Versuch (3/3)...", i);
    EXPECT_GE(i, 0);
    i = StatusIndex("Fehler beim Laden von Herd", i);
    ASSERT_GE(i, 0);
    // The failure text stays readable for 3 s before the next slot starts.
    ASSERT_EQ(requestTimes["/videos/tisch.mp4"].size(), 1u);
    EXPECT_GE(requestTimes["/videos/tisch.mp4"][0] - statusHistory[static_cast<std::size_t>(i)].seekTime, 3.0 - 1e-6);

    // A slot is reported once, after its last attempt; the retries in between send nothing. The
    // limit of 999 ms below is shorter than the shortest pause of 2 s, so a duration that took in
    // even one pause would fail.
    ASSERT_EQ(Reports().size(), 2u);
    // The duration is the last attempt's only, not the pauses'.
    ExpectReport(0, {"schule", 1, "failed", 0, GetParam().error, GetParam().cause}, 999);
    ExpectReport(1, {"schule", 2, "done", 5, ""});

    // The closing text depends on the kind of failure: an HTTP error points to the server, a
    // record that cannot be saved points to the storage, and refused names lead to the text about
    // the WLAN.
    EXPECT_EQ(Status(), "Videos konnten nicht geladen werden — Fehler am Server, bitte Betreuer fragen");
    EXPECT_NE(downloader->DownloadCanvas(), nullptr) << "the display stays";
    EXPECT_FALSE(downloader->IsDownloading());
    ExpectCleanedUp();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailingSlotTest,
    ::testing::Values(FailCase{"NotFound", 404, "Download fehlgeschlagen nach 4 Versuchen", "Serverfehler (HTTP 404)"},
                      FailCase{"RangeNotSatisfiable", 0, "Download fehlgeschlagen nach 4 Versuchen",
                               "Serverfehler (HTTP 416)"}),
    CaseName);

// maxRetries counts the attempts after the first, so there are maxRetries + 1 of them: 0 gives one
// request and -1 gives none. Without an attempt there is no cause to name, yet the slot is still
// reported as failed and the verdict is false.
struct RetryCase {
    const char* name;
    int maxRetries;
    std::size_t requests;
    const char* error;
    const char* cause;
};

void PrintTo(const RetryCase& c, std::ostream* os) { *os << c.name; }

using MaxRetriesTest = SyncRunCaseTest<RetryCase>;

TEST_P(MaxRetriesTest, MaxRetriesSetsTheNumberOfAttempts) {
    const RetryCase& c = GetParam();
    server.ServeStatus("/videos/herd.mp4", 404);
    const Slot stove{1, "", server.Url("/videos/herd.mp4"), "herd.mp4", 10, ""};
    ServeManifest({stove});
    downloader->maxRetries = c.maxRetries;

    EXPECT_EQ(Sync("schule"), false);

    EXPECT_EQ(server.RequestsTo("/videos/herd.mp4").size(), c.requests);
    // Neither case gets as far as a second attempt, so no retry text may show. Searching backwards
    // from position 0 tests for the prefix alone.
    for (const std::string& text : StatusTexts()) {
        EXPECT_NE(text.rfind("Erneuter Versuch", 0), 0u) << text;
    }
    EXPECT_GE(StatusIndex("Fehler beim Laden von Slot 1"), 0) << "a slot without label is named by number";
    ASSERT_EQ(Reports().size(), 1u);
    ExpectReport(0, {"schule", 1, "failed", 0, c.error, c.cause});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MaxRetriesTest,
    ::testing::Values(RetryCase{"NoRetry", 0, 1, "Download fehlgeschlagen nach 1 Versuchen", "Serverfehler (HTTP 404)"},
                      RetryCase{"NoAttempt", -1, 0, "Download fehlgeschlagen nach 0 Versuchen", ""}),
    CaseName);

TEST_F(SyncRunTest, UnsafeServerNamesAreSkippedUncountedAndTurnTheVerdict) {
    const Slot good = Video(5, "gut.mp4", "gut", "Gut");
    std::vector<Slot> slots;
    int nr = 1;
    // A subfolder, the parent folder, two dots inside a name and a leading separator. The third
    // would stay within the folder and is refused all the same.
    for (const char* name : {"sub/film.mp4", "..", "a..b.mp4", "/film.mp4"}) {
        slots.push_back(Slot{nr++, "", server.Url("/videos/x.mp4"), name, 3, ""});
    }
    slots.push_back(good);
    ServeManifest(slots);

    // The good slot is loaded in full, but a single refused entry is enough to turn the verdict.
    EXPECT_EQ(Sync("schule"), false);

    EXPECT_TRUE(log.Has(LogLevel::Error, "Unsicherer Dateiname vom Server übersprungen (Slot 1): 'sub/film.mp4'"));
    EXPECT_EQ(log.Count(LogLevel::Error, "Unsicherer Dateiname vom Server übersprungen"), 4);
    // The one request is for gut.mp4. The refused slots share the URL of x.mp4, which is never
    // asked for.
    EXPECT_EQ(VideoRequests(), 1);
    EXPECT_NE(std::find(overallHistory.begin(), overallHistory.end(), "Video 1 von 1: Gut"), overallHistory.end())
        << "only the safe slot is planned";
    EXPECT_EQ(Reports().size(), 1u) << "no report for unsafe names";
    EXPECT_FALSE(fs::exists(data / "film.mp4"));
    EXPECT_FALSE(fs::exists(Folder("schule") / "sub"));
    EXPECT_EQ(Status(), "Videos konnten nicht geladen werden — bitte WLAN prüfen");
}

TEST_F(SyncRunTest, RememberedNamesThePlayersRefuseAreNoStockAndOneSyncMendsThem) {
    // The files lie under the server's names; the local manifest, edited or
    // written by something else, names them by a way out of the folder.
    std::vector<Slot> slots;
    // Sizes run from 101 to 109 bytes and each slot has its own pattern, so no two digests agree
    // and a file adopted for the wrong slot would be noticed.
    for (int nr = 1; nr <= 9; ++nr) {
        const std::string name = "schule-0" + std::to_string(nr) + ".mp4";
        const std::string content = Bytes(100 + nr, static_cast<char>('a' + nr));
        slots.push_back(Video(nr, name, content));
        TempDir::Write(Folder("schule") / name, content);
    }
    LocalManifest local;
    for (const Slot& s : slots) {
        // Slot 1 becomes "../schule/schule-01.mp4", which leads back to the very file in the
        // folder but fails the name rule.
        local.Set(s.slot, s.sha256, "../schule/" + s.fileName);
    }
    ASSERT_EQ(test::Failure(local.Save(ManifestPath("schule"))), std::nullopt);
    ServeManifest(slots);
    // The starting point of the test: right digests and existing files do not make a stock while
    // the recorded names are refused.
    ASSERT_FALSE(VideoDownloader::HatVollstaendigenBestand("schule", 9));

    EXPECT_EQ(Sync("schule"), true);

    EXPECT_EQ(VideoRequests(), 0) << "each file is proven by its digest and recorded under its safe name";
    EXPECT_TRUE(VideoDownloader::HatVollstaendigenBestand("schule", 9)) << "the players' rule finds every video";
    const LocalManifest after = LocalManifest::Load(ManifestPath("schule"));
    for (const Slot& s : slots) {
        EXPECT_EQ(after.GetFileName(s.slot), s.fileName);
        EXPECT_TRUE(fs::is_regular_file(Folder("schule") / s.fileName)) << s.fileName;
    }
    // The old, unsafe names lead to the same files: nothing is deleted through them.
    EXPECT_EQ(log.Count(LogLevel::Error, "Unsicherer alter Dateiname in der Merkdatei übersprungen"), 9);

    // Requests, log lines and reports add up over both runs, so totals that stay at 0 and 9 show
    // that the second run neither loaded nor reported anything.
    EXPECT_EQ(Sync("schule"), true);
    EXPECT_EQ(VideoRequests(), 0) << "the next sync finds everything up to date";
    EXPECT_EQ(Reports().size(), 9u) << "the first sync reported each adopted slot, the second none";
}

TEST_F(SyncRunTest, NamesOfTheStoresOwnFilesAreRefusedCountedAsFailedAndTouchNothing) {
    // The server's list below does not mention slot 9. Its entry and file are expected to outlast
    // the run: a slot missing from the list is not cleared away.
    const Slot old = Video(9, "alt.mp4", "alt", "Alt");
    Install("schule", old, "alt");
    // Slot 2 claims the name under which slot 3's transfer keeps its partial file. Loading it
    // would put foreign bytes where that transfer looks for its own.
    const Slot c = Video(3, "c.mp4", "ccc", "C");
    // Each is served for real: only the rule stands between them and the store.
    ServeManifest({Video(1, "manifest.local.json", R"({"entries":[]})", "Merkdatei"), Video(2, "c.mp4.part", "cc"), c,
                   Video(4, ".manifest.local.json.tmp-1", "x")});

    EXPECT_EQ(Sync("schule"), false);

    for (const char* refused :
         {"(Slot 1): 'manifest.local.json'", "(Slot 2): 'c.mp4.part'", "(Slot 4): '.manifest.local.json.tmp-1'"}) {
        EXPECT_TRUE(log.Has(LogLevel::Error, std::string("Unsicherer Dateiname vom Server übersprungen ") + refused))
            << refused;
    }
    EXPECT_EQ(VideoRequests(), 1);
    ASSERT_EQ(Reports().size(), 1u);
    ExpectReport(0, {"schule", 3, "done", 3, ""});
    // Comparing the whole list shows the order too: the entry that was there first stays first,
    // and the new slot is appended although its number is lower.
    EXPECT_EQ(LocalManifest::Load(ManifestPath("schule")).entries,
              (std::vector<LocalManifest::Entry>{{9, old.sha256, "alt.mp4"}, {3, c.sha256, "c.mp4"}}));
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(Folder("schule"))) {
        names.push_back(item.path().filename().string());
    }
    // Directory order is unspecified, so the names are sorted before the comparison. The exact
    // list also shows that the real transfer and save left no partial or temporary file behind.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"alt.mp4", "c.mp4", "manifest.local.json"}));
    EXPECT_EQ(TempDir::Read(Folder("schule") / "alt.mp4"), "alt");
    EXPECT_EQ(Status(), "Videos konnten nicht geladen werden — bitte WLAN prüfen");
}

// --- entries that repeat ---------------------------------------------------------------

struct RepeatCase {
    const char* name;
    VideoManifest::Slot second;  // repeats a.mp4's slot number or file name
    std::vector<std::string> fehler;
};

void PrintTo(const RepeatCase& c, std::ostream* os) { *os << c.name; }

using RepeatedEntryTest = SyncRunCaseTest<RepeatCase>;

TEST_P(RepeatedEntryTest, EntriesThatRepeatAreRefusedAndTheStockIsNeverComplete) {
    const Slot a = Video(1, "a.mp4", "abc", "A");
    // The case table is built before there is a server, so its slots carry no URL. A copy is
    // completed here, as the parameter itself is const.
    Slot second = GetParam().second;
    server.ServeBytes("/videos/zweiter", "zweiter");
    second.url = server.Url("/videos/zweiter");
    const Slot c = Video(3, "c.mp4", "cde", "C");
    ServeManifest({a, second, c});

    // The second run shows that a refusal is not settled by having been logged once: it logs the
    // same lines again, hence a count equal to run, and ends false again although slot 3 is up to
    // date by then.
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        EXPECT_EQ(Sync("schule"), false);
        for (const std::string& fehler : GetParam().fehler) {
            EXPECT_EQ(log.Count(LogLevel::Error, fehler), run) << fehler;
        }
        EXPECT_EQ(Status(), "Videos konnten nicht geladen werden — bitte WLAN prüfen");
        // A failed run leaves its panel standing. It is taken down here so that the text read
        // after the second run cannot be the first run's.
        Access::DestroyDownloadUI(*downloader);
    }
    // Both sides of a repetition are refused, not just the later one: a.mp4 is never requested,
    // although its entry would be fine on its own.
    EXPECT_TRUE(server.RequestsTo("/videos/a.mp4").empty());
    EXPECT_TRUE(server.RequestsTo("/videos/zweiter").empty());
    EXPECT_EQ(server.RequestsTo("/videos/c.mp4").size(), 1u);
    EXPECT_NE(std::find(overallHistory.begin(), overallHistory.end(), "Video 1 von 1: C"), overallHistory.end())
        << "only the entry that does not repeat is planned";
    EXPECT_EQ(LocalManifest::Load(ManifestPath("schule")).entries,
              (std::vector<LocalManifest::Entry>{{3, c.sha256, "c.mp4"}}));
    ASSERT_EQ(Reports().size(), 1u);
    ExpectReport(0, {"schule", 3, "done", 3, ""});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RepeatedEntryTest,
    ::testing::Values(RepeatCase{"SlotNumber",
                                 VideoManifest::Slot{1, "B", "", "b.mp4", 8, ""},
                                 {"Doppelte Slotnummer vom Server übersprungen (Slot 1): 'a.mp4'",
                                  "Doppelte Slotnummer vom Server übersprungen (Slot 1): 'b.mp4'"}},
                      RepeatCase{"FileName",
                                 VideoManifest::Slot{2, "B", "", "a.mp4", 8, ""},
                                 {"Doppelter Dateiname vom Server übersprungen (Slot 1): 'a.mp4'",
                                  "Doppelter Dateiname vom Server übersprungen (Slot 2): 'a.mp4'"}}),
    CaseName);

TEST_F(SyncRunTest, SizesBeyondTheInt64RangeHoldTheTotalAtItsLargestValue) {
    // Each slot claims the largest size; the server's files are short, so
    // every attempt fails its size check.
    constexpr std::int64_t giant = std::numeric_limits<std::int64_t>::max();
    // Dripped, so that frames see each transfer under way however busy the
    // machine is; served at once, both can end before a frame shows them.
    server.ServeDrip("/videos/a.mp4", "abc", 1, std::chrono::milliseconds(40));
    server.ServeDrip("/videos/b.mp4", "bcd", 1, std::chrono::milliseconds(40));
    const Slot a{1, "A", server.Url("/videos/a.mp4"), "a.mp4", giant, ""};
    const Slot b{2, "B", server.Url("/videos/b.mp4"), "b.mp4", giant, ""};
    ServeManifest({a, b});
    // Without retries the growing pauses fall away, and the failure texts count one attempt.
    downloader->maxRetries = 0;

    EXPECT_EQ(Sync("schule"), false);

    // 2^63 bytes are 2^33 GB; a total that wrapped round would read negative.
    const std::vector<std::string> texts = StatusTexts();
    // Two sizes of 2^63 - 1 do not fit into an int64 when added, so the total is held at 2^63 - 1.
    // Divided by 2^30 and rounded to two places, that shows as 8589934592,00.
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& text) {
        return text.find(" / 8589934592,00 GB") != std::string::npos;
    }));
    for (const std::string& text : texts) {
        EXPECT_EQ(text.find('-'), std::string::npos) << text;
    }
    ASSERT_EQ(Reports().size(), 2u);
    ExpectReport(0, {"schule", 1, "failed", 0, "Download fehlgeschlagen nach 1 Versuchen",
                     "Größe weicht ab (3 statt 9223372036854775807)"});
    ExpectReport(1, {"schule", 2, "failed", 0, "Download fehlgeschlagen nach 1 Versuchen",
                     "Größe weicht ab (3 statt 9223372036854775807)"});
}

// --- storage that refuses --------------------------------------------------------------

struct FolderCase {
    const char* name;
    std::string inTheWay;  // below the data folder: a file where a folder belongs
};

void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

using UncreatableFolderTest = SyncRunCaseTest<FolderCase>;

TEST_P(UncreatableFolderTest, TheFailureIsShownWithTheErrorSoundAndTheVerdictIsFalse) {
    // With "Videos/schule" the store's root exists and just the experience folder cannot be made;
    // with "Videos" the root itself is blocked. Both must end with the same log line and text.
    TempDir::Write(data / GetParam().inTheWay, "kein Ordner");
    ServeManifest({Video(1, "a.mp4", "abc")});

    EXPECT_EQ(Sync("schule"), false);

    EXPECT_EQ(log.Count(LogLevel::Error, "Videoordner '" + Folder("schule").string() + "' nicht anlegbar: "), 1);
    EXPECT_EQ(log.Count(LogLevel::Error, "Synchronisierung abgebrochen"), 0) << "no exception ends the run";
    EXPECT_EQ(Status(), "Videos können nicht gespeichert werden — bitte Speicher prüfen");
    EXPECT_NE(downloader->DownloadCanvas(), nullptr) << "the display stays";
    EXPECT_EQ(soundStarts.size(), 1u) << "the error sound";
    EXPECT_FALSE(downloader->IsDownloading());
    // The folder is made before the manifest is asked for, so the server hears nothing although it
    // has a list ready, and no report is sent either.
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(TempDir::Read(data / GetParam().inTheWay), "kein Ordner") << "the file in the way stays untouched";
    ExpectCleanedUp();
}

INSTANTIATE_TEST_SUITE_P(Cases, UncreatableFolderTest,
                         ::testing::Values(FolderCase{"FileInTheExperienceFoldersPlace", "Videos/schule"},
                                           FolderCase{"FileInTheStoreRootsPlace", "Videos"}),
                         CaseName);

struct IdCase {
    const char* name;
    std::string id;
};

void PrintTo(const IdCase& c, std::ostream* os) { *os << c.name; }

using UnsafeIdTest = SyncRunCaseTest<IdCase>;

TEST_P(UnsafeIdTest, AnUnsafeExperienceIdLoadsNothing) {
    const std::string& id = GetParam().id;
    // The id becomes a folder name below Videos, so it is checked before anything else happens: no
    // request goes out and, as the last check shows, not even the store's root is created.
    EXPECT_EQ(Sync(id), false);
    EXPECT_TRUE(log.Has(LogLevel::Error, "Unbrauchbare Erlebniskennung '" + id + "' — es wird nichts geladen."));
    EXPECT_EQ(Status(), "Dieses Erlebnis ist nicht eingerichtet.");
    EXPECT_FALSE(downloader->IsDownloading());
    ExpectCleanedUp();
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_FALSE(fs::exists(data / "Videos"));
}

INSTANTIATE_TEST_SUITE_P(Cases, UnsafeIdTest,
                         ::testing::Values(IdCase{"ParentFolder", "../oefen"}, IdCase{"Empty", ""},
                                           IdCase{"WithSeparator", "a/b"}),
                         CaseName);

// --- offline -------------------------------------------------------------------------

TEST_F(SyncRunTest, OfflineAnEmptyLocalManifestLeavesTheNoConnectionText) {
    // Even a video lying there does not count without its entry.
    server.ServeStatus("/api/manifest", 503);
    TempDir::Write(Folder("schule") / "a.mp4", "abc");

    // A 503 is treated like a server out of reach. The local manifest then decides the verdict,
    // and it has no entries here.
    EXPECT_EQ(Sync("schule"), false);

    EXPECT_EQ(Status(), "Keine Verbindung zum Server. Bitte WLAN prüfen und die App neu starten.");
    EXPECT_NE(downloader->DownloadCanvas(), nullptr) << "the display stays";
    EXPECT_EQ(log.Count(LogLevel::Error, "Manifest nicht erreichbar: "), 1);
    EXPECT_TRUE(Reports().empty());
    ExpectCleanedUp();
}

TEST_F(SyncRunTest, OfflineACompleteLocalStockRemovesThePanelWithoutAMessage) {
    // The slot needs neither label nor URL: with the server refusing, the recorded entry and the
    // file on the device are what counts.
    Install("schule", Slot{1, "", "", "a.mp4", 3, test::Sha256Hex("abc")}, "abc");
    ServeManifestHeld(503, "");

    RoutineHandle h = StartHeld("schule");
    ASSERT_TRUE(Pump([&] { return !h.IsRunning(); }));

    EXPECT_EQ(verdict, true);
    EXPECT_EQ(downloader->DownloadCanvas(), nullptr) << "removed without a message";
    // The opening text is the only one recorded. An online run with nothing to load would add the
    // success text and its sound; this one ends true without either.
    EXPECT_EQ(StatusTexts(), std::vector<std::string>{"Prüfe Videostand..."});
    EXPECT_TRUE(Reports().empty());
    EXPECT_TRUE(soundStarts.empty());
    ExpectCleanedUp();
}

// --- the legacy stock ----------------------------------------------------------------

struct LegacyCase {
    const char* name;
    std::string id;
    bool migrated;
};

void PrintTo(const LegacyCase& c, std::ostream* os) { *os << c.name; }

using LegacyStockTest = SyncRunCaseTest<LegacyCase>;

TEST_P(LegacyStockTest, TheLegacyStockMovesBeforeTheManifestIsLoaded) {
    const LegacyCase& c = GetParam();
    const Slot a = Video(1, "a.mp4", "abc");
    const Slot b = Video(2, "b.mp4", "bcd");
    LocalManifest old;
    old.Set(1, a.sha256, "a.mp4");
    old.Set(2, b.sha256, "b.mp4");
    // The legacy layout: manifest and videos lie directly in Videos instead of in a folder per
    // experience.
    ASSERT_EQ(test::Failure(old.Save((data / "Videos" / "manifest.local.json").string())), std::nullopt);
    TempDir::Write(data / "Videos" / "a.mp4", "abc");
    TempDir::Write(data / "Videos" / "b.mp4", "bcd");
    ServeManifest({a, b});

    EXPECT_EQ(Sync(c.id), true);

    // For "oefen" the files are moved over first, so both slots are up to date when the server's
    // list arrives and nothing is requested. "schule" does not take the old stock over: it loads
    // both videos, although their content is the same, and leaves the old files where they are.
    EXPECT_EQ(VideoRequests(), c.migrated ? 0 : 2);
    EXPECT_EQ(fs::exists(data / "Videos" / "a.mp4"), !c.migrated);
    EXPECT_EQ(TempDir::Read(Folder(c.id) / "a.mp4"), "abc");
}

INSTANTIATE_TEST_SUITE_P(Cases, LegacyStockTest,
                         ::testing::Values(LegacyCase{"School", "schule", false}, LegacyCase{"Stoves", "oefen", true}),
                         CaseName);

// --- keep-alive and clean-up ---------------------------------------------------------

TEST_F(SyncRunTest, EachRunHoldsTheWakeLockAndTheServiceAndReleasesThem) {
    ServeManifest({});
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        RoutineHandle h = Start("schule");
        // No frame has been pumped yet, so these checks show that the flag, the background
        // setting, the lock and the service are taken as the run starts, before the server's
        // answer has been acted on.
        EXPECT_TRUE(VideoDownloader::LaeuftDownload());
        EXPECT_TRUE(engine().runInBackground);
        EXPECT_EQ(bridge.WakeLocksHeld(), 1);
        EXPECT_TRUE(bridge.LadeDienstRunning());
        ASSERT_TRUE(Pump([&] { return !h.IsRunning(); }));
        EXPECT_EQ(verdict, true);
        ExpectCleanedUp();
    }
    // Each run creates a wake lock of its own instead of keeping one. With no live references at
    // the end, the bridge objects have been given back as well as the lock.
    EXPECT_EQ(bridge.WakeLocksCreated(), 2);
    EXPECT_EQ(log.Count(LogLevel::Info, "Wake-Lock gesetzt"), 2);
    EXPECT_EQ(log.Count(LogLevel::Info, "Vordergrunddienst gestartet"), 2);
    EXPECT_EQ(log.Count(LogLevel::Info, "Vordergrunddienst beendet."), 2);
    EXPECT_EQ(bridge.LiveReferences(), 0);
}

TEST_F(SyncRunTest, TheRunInBackgroundSettingIsRestoredAsItWas) {
    ServeManifest({});
    // A run needs this on while it lasts and puts back the value it found. Simply switching it off
    // at the end would pass ExpectCleanedUp but take the setting away from a host that had it on.
    engine().runInBackground = true;
    EXPECT_EQ(Sync("schule"), true);
    EXPECT_TRUE(engine().runInBackground);
}

TEST_F(SyncRunTest, AManifestThatCannotBeSavedFailsTheSlotsButTheRunEndsCleanly) {
    // A folder where the manifest file belongs: nothing can replace it.
    TempDir::Write(Folder("schule") / "manifest.local.json" / "x", "");
    const Slot stove = Video(1, "herd.mp4", "herd", "Herd");
    const Slot table = Video(2, "tisch.mp4", "tisch", "Tisch");
    ServeManifest({stove, table});

    EXPECT_EQ(Sync("schule"), false);

    // Two slots and two lines: a failed save is not repeated, even though the report below uses
    // the wording for used-up attempts with its count of 4.
    EXPECT_EQ(log.Count(LogLevel::Error, "Lokales Manifest nicht speicherbar: "), 2) << "one line per failed save";
    EXPECT_EQ(TempDir::Read(Folder("schule") / "herd.mp4"), "herd") << "the file itself lies in place";
    EXPECT_GE(StatusIndex("Fehler beim Laden von Herd"), 0);
    EXPECT_GE(StatusIndex("Fehler beim Laden von Tisch"), 0);
    EXPECT_EQ(Status(), "Videos konnten nicht geladen werden — bitte Speicher prüfen");
    // No slot is told done before its record is on disk.
    EXPECT_EQ(ReportEvents(1), (std::vector<std::string>{"failed"}));
    EXPECT_EQ(ReportEvents(2), (std::vector<std::string>{"failed"}));
    // The file was transferred in full and lies in place, yet a failed slot is reported with 0
    // bytes.
    ExpectReport(0, {"schule", 1, "failed", 0, "Download fehlgeschlagen nach 4 Versuchen",
                     "Speicher voll oder nicht beschreibbar (Lokales Manifest nicht speicherbar)"});
    ExpectCleanedUp();
}

TEST_F(SyncRunTest, ASlotWhoseManifestSaveFailedIsNotRecordedByTheNextSlotsSave) {
    // A folder in the manifest file's place, gone once the first slot's
    // failure has been reported: the first save fails, the second succeeds.
    const fs::path lock = Folder("schule") / "manifest.local.json";
    TempDir::Write(lock / "x", "");
    server.On("POST", "/api/report", [lock](const auto& req, auto& res) {
        // The folder disappears with the first report that says "failed", which is when the first
        // slot's outcome is known outside. The is_directory test keeps the handler off the real
        // manifest file written later, and the error_code overloads keep a path that is already
        // gone from throwing.
        if (std::error_code ec; req.body.find("\"failed\"") != std::string::npos && fs::is_directory(lock, ec)) {
            fs::remove_all(lock, ec);
        }
        res.status = 200;
    });
    const Slot stove = Video(1, "herd.mp4", "herd", "Herd");
    const Slot table = Video(2, "tisch.mp4", "tisch", "Tisch");
    ServeManifest({stove, table});
    test::SaveGate gate;
    // One pass for the first slot's save, which may run and fail. The second slot's save is held
    // until the gate is opened further below.
    gate.Let(1);

    // The second slot waits in its partial file while the first save fails;
    // the gate lets the next save write only once that failure has been
    // reported.
    RoutineHandle h = Start("schule");
    ASSERT_TRUE(Pump([&] { return ReportEvents(1).size() == 1; }));
    EXPECT_FALSE(fs::exists(Folder("schule") / "tisch.mp4"));
    // Far more than the saves still to come, so the gate holds nothing back from here on, the
    // second run included.
    gate.Let(1000);
    ASSERT_TRUE(Pump([&] { return !h.IsRunning(); }));
    EXPECT_EQ(verdict, false);
    // A save writes the whole list, so the first slot's entry has to be taken out again once its
    // own save has failed. Left in, it would reach the disk with the second slot's save, and the
    // next run would take a slot reported as failed for up to date.
    EXPECT_EQ(LocalManifest::Load(ManifestPath("schule")).entries,
              (std::vector<LocalManifest::Entry>{{2, table.sha256, "tisch.mp4"}}));
    EXPECT_EQ(ReportEvents(1), (std::vector<std::string>{"failed"}));
    EXPECT_EQ(ReportEvents(2), (std::vector<std::string>{"done"}));

    // So the next run still counts the first slot as missing, finds its file
    // complete in place, records it and tells the server.
    EXPECT_EQ(Sync("schule"), true);
    // The counts cover both runs. They stay at 1 because the second run recognises herd.mp4 in
    // place and makes up for the record alone.
    EXPECT_EQ(server.RequestsTo("/videos/herd.mp4").size(), 1u);
    EXPECT_EQ(server.RequestsTo("/videos/tisch.mp4").size(), 1u);
    EXPECT_EQ(ReportEvents(1), (std::vector<std::string>{"failed", "done"}));
}

// --- the manifest save on its worker ----------------------------------------------------

class ManifestSaveTest : public SyncRunTest {
protected:
    // The members old and stove are initialised before this body runs, and the server they
    // register their files with belongs to a base class, so it exists before them. Slot 1 is
    // installed in its old version while the server lists the new one, which gives each run
    // exactly one video to load and one to remove.
    ManifestSaveTest() {
        Install("schule", old, "alt");
        ServeManifest({stove});
    }
    /// Runs frames up to the one that puts the new version in place, which is
    /// the frame its manifest save starts in.
    RoutineHandle StartUpToTheSave() {
        RoutineHandle h = Start("schule");
        EXPECT_TRUE(Pump([&] { return fs::exists(Folder("schule") / "herd.mp4"); }));
        return h;
    }
    /// The component goes while its save may still run.
    void DestroyDownloader() {
        engine().Destroy(downloader->gameObject());
        Step();
        // After the step the component is gone. Pump and Observe read through this pointer, so
        // neither may be called until a test has set a new downloader.
        downloader = nullptr;
    }
    /// The store's own temporary files left in the folder.
    std::vector<std::string> TempFiles() const {
        std::vector<std::string> names;
        for (const auto& item : fs::directory_iterator(Folder("schule"))) {
            if (item.path().filename().string().starts_with(".manifest.local.json.tmp-")) {
                names.push_back(item.path().filename().string());
            }
        }
        return names;
    }
    const Slot old = Video(1, "herd-alt.mp4", "alt", "Herd");
    const Slot stove = Video(1, "herd.mp4", "herd", "Herd");
    // These lists read the digests of old and stove and have to stay declared below them, as
    // members are initialised in the order of their declaration.
    const std::vector<LocalManifest::Entry> oldEntries{{1, old.sha256, "herd-alt.mp4"}};
    const std::vector<LocalManifest::Entry> newEntries{{1, stove.sha256, "herd.mp4"}};
};

TEST_F(ManifestSaveTest, TheSaveOutcomeIsActedOnOnlyInALaterFrame) {
    RoutineHandle h = StartUpToTheSave();
    // Removing the old version is the first thing done once the save has
    // succeeded; a save on the main thread would have done it in this frame.
    EXPECT_TRUE(fs::exists(Folder("schule") / "herd-alt.mp4"));

    ASSERT_TRUE(Pump([&] { return !h.IsRunning(); }));
    EXPECT_EQ(verdict, true);
    EXPECT_FALSE(fs::exists(Folder("schule") / "herd-alt.mp4"));
    EXPECT_EQ(LocalManifest::Load(ManifestPath("schule")).entries, newEntries);
    ASSERT_EQ(Reports().size(), 1u);
    ExpectReport(0, {"schule", 1, "done", 4, ""});
    EXPECT_EQ(TempFiles(), std::vector<std::string>{});
}

TEST_F(ManifestSaveTest, AComponentDestroyedMidSaveLeavesTheOldManifestOrTheNewOneWhole) {
    RoutineHandle h = StartUpToTheSave();
    DestroyDownloader();
    EXPECT_FALSE(h.IsRunning());
    // Destroying the component ends the routine but not the worker, which runs detached. The
    // manifest is read only once the worker has gone, or the check could catch it in the middle of
    // its work.
    ASSERT_TRUE(test::WaitForWorkers("Merkdatei"));

    const auto readBack = LocalManifest::FromJson(TempDir::Read(ManifestPath("schule")));
    // Checked on two levels: that the text could be parsed, and then that it held a manifest. A
    // file cut off halfway would fail here, before any entries are compared.
    ASSERT_TRUE(readBack) << readBack.error();
    ASSERT_TRUE(readBack->has_value());
    const auto& manifestEntries = (*readBack)->entries;
    // Either version may remain, since the test does not fix how far the save gets after its owner
    // has gone. What must not remain is an empty, partial or mixed list.
    EXPECT_TRUE(manifestEntries == oldEntries || manifestEntries == newEntries);
    EXPECT_EQ(TempFiles(), std::vector<std::string>{});
    ExpectCleanedUp();
}

TEST_F(ManifestSaveTest, TheVerdictWaitsUntilTheRecordIsOnDiskAndTheOldFileStaysUntilThen) {
    test::SaveGate gate;
    RoutineHandle h = Start("schule");
    // Neither the report nor the verdict comes while the record waits.
    ASSERT_TRUE(Pump([&] { return gate.Arrived() == 1; }));
    // Two hundred frames of 0.02 s are 4 s of engine time, ample for a run that did not wait to
    // report, show its success text and end.
    Pump([] { return false; }, 0.02, 200);
    EXPECT_TRUE(h.IsRunning());
    EXPECT_EQ(Reports().size(), 0u);
    EXPECT_FALSE(verdict.has_value());
    EXPECT_EQ(StatusIndex("Alle Videos geladen!"), -1);
    EXPECT_EQ(LocalManifest::Load(ManifestPath("schule")).entries, oldEntries);
    EXPECT_TRUE(fs::exists(Folder("schule") / "herd-alt.mp4")) << "the manifest on disk still names it";

    gate.Let(1);
    ASSERT_TRUE(Pump([&] { return !h.IsRunning(); }));
    EXPECT_EQ(verdict, true);
    EXPECT_EQ(LocalManifest::Load(ManifestPath("schule")).entries, newEntries);
    EXPECT_FALSE(fs::exists(Folder("schule") / "herd-alt.mp4"));
    // One save for the whole run: removing the old file afterwards needs no further record.
    EXPECT_EQ(gate.Arrived(), 1);
    ExpectReport(0, {"schule", 1, "done", 4, ""});
}

TEST_F(ManifestSaveTest, ANewRunWhileTheLastRunsSaveIsStillGoingEndsWithTheNewVersionRecorded) {
    StartUpToTheSave();
    DestroyDownloader();
    // No wait for the first worker: both may write the manifest at once.
    downloader = &engine().CreateObject("VideoDownloader").AddComponent<VideoDownloader>();
    // The new component gets an address and a token but no audio source, so soundStarts says
    // nothing about the second run.
    downloader->baseUrl = server.BaseUrl() + "/";
    downloader->apiToken = "token-123";

    EXPECT_EQ(Sync("schule"), true);
    // The verdict has waited for the new run's own save, while the first run's worker may still be
    // writing and may even finish last. Both write the same single entry, so the result does not
    // depend on which comes last.
    ASSERT_TRUE(test::WaitForWorkers("Merkdatei"));
    EXPECT_EQ(LocalManifest::Load(ManifestPath("schule")).entries, newEntries);
    EXPECT_TRUE(fs::exists(Folder("schule") / "herd.mp4"));
    EXPECT_EQ(TempFiles(), std::vector<std::string>{});
}

/// Eight small slots whose manifest saves are held at the gate.
class OneSlotAheadTest : public SyncRunTest {
protected:
    OneSlotAheadTest() {
        for (int i = 1; i <= kSlots; ++i) {
            slots.push_back(Video(i, "v" + std::to_string(i) + ".mp4", Bytes(3000, static_cast<char>('a' + i)),
                                  "Film " + std::to_string(i)));
        }
        ServeManifest(slots);
    }
    /// The entries a run records for the slots `von` to `until`.
    std::vector<LocalManifest::Entry> Entries(int von, int until) const {
        std::vector<LocalManifest::Entry> out;
        // Slot numbers start at 1 and the vector at 0, hence i - 1 below. If until is smaller than
        // von the list is empty: Entries(1, 0) is what the disk holds before the first save has
        // passed.
        for (int i = von; i <= until; ++i) {
            const Slot& s = slots[static_cast<std::size_t>(i - 1)];
            out.push_back({s.slot, s.sha256, s.fileName});
        }
        return out;
    }
    /// Slots whose file lies in place under its name.
    int InPlace() const {
        int n = 0;
        // A slot that is transferred but still waiting under its ".part" name is not counted,
        // which is how the tests tell loaded from put in place.
        for (const Slot& s : slots) {
            n += fs::exists(Folder("schule") / s.fileName) ? 1 : 0;
        }
        return n;
    }
    static constexpr int kSlots = 8;
    std::vector<Slot> slots;
    // As a member of the fixture the gate is closed before any test body starts a run. It is
    // destroyed before the base class waits for the workers, and its destructor lets them pass, so
    // that wait can end.
    test::SaveGate gate;
};

TEST_F(OneSlotAheadTest, TheNextSlotLoadsDuringASlowSaveButWaitsForItBeforeItGoesInPlace) {
    RoutineHandle h = Start("schule");
    for (int i = 1; i <= kSlots; ++i) {
        // The save of slot i is held: slot i+1 is transferred and verified
        // meanwhile, but neither put in place nor is slot i told done.
        ASSERT_TRUE(Pump([&] { return gate.Arrived() == i; })) << "slot " << i;
        // The vector is zero-based, so slots[i] is slot i + 1, the one loading ahead. The last
        // slot has no successor to wait for.
        if (i < kSlots) {
            ASSERT_TRUE(Pump([&] { return fs::exists(Folder("schule") / (slots[i].fileName + ".part")); }));
        }
        // Slot i-1 is told done once its record is on disk, slot i not yet.
        ASSERT_TRUE(Pump([&] { return Reports().size() == static_cast<std::size_t>(i - 1); }));
        Pump([] { return false; }, 0.02, 20);
        // With i = 3 there are three files in place, two reports and two entries on disk, while
        // slot 4 waits as v4.mp4.part. The twenty frames before give a run that went ahead too
        // early the time to show it.
        EXPECT_EQ(InPlace(), i) << "slot " << i;
        EXPECT_EQ(Reports().size(), static_cast<std::size_t>(i - 1)) << "slot " << i;
        EXPECT_EQ(LocalManifest::Load(ManifestPath("schule")).entries, Entries(1, i - 1)) << "slot " << i;
        // Lets the save of slot i write; the next round then waits for that of slot i + 1.
        gate.Let(1);
    }
    ASSERT_TRUE(Pump([&] { return !h.IsRunning(); }));
    EXPECT_EQ(verdict, true);
    EXPECT_EQ(LocalManifest::Load(ManifestPath("schule")).entries, Entries(1, kSlots));
    for (int i = 0; i < kSlots; ++i) {
        ExpectReport(static_cast<std::size_t>(i), {"schule", i + 1, "done", 3000, ""});
    }
    EXPECT_EQ(StatusTexts().back(), "Alle Videos geladen!");
    ExpectCleanedUp();
}

TEST_F(OneSlotAheadTest, AFailedSaveFailsItsSlotAndTheNextSaveRecordsTheOthers) {
    // The first save meets a folder in the manifest's place, which is gone
    // by the time the next save may write.
    const fs::path lock = Folder("schule") / "manifest.local.json";
    TempDir::Write(lock / "x", "");
    // Exactly one save may meet the folder and fail. Later saves wait at the gate until the folder
    // has been removed.
    gate.Let(1);
    RoutineHandle h = Start("schule");
    ASSERT_TRUE(Pump([&] { return ReportEvents(1).size() == 1; }));
    // The first save is over, as its failure has been reported, and the next is held or not yet
    // begun, so no save touches this path while it is cleared.
    fs::remove_all(lock);
    gate.Let(1000);
    ASSERT_TRUE(Pump([&] { return !h.IsRunning(); }));

    EXPECT_EQ(verdict, false);
    EXPECT_EQ(ReportEvents(1), (std::vector<std::string>{"failed"}));
    for (int i = 2; i <= kSlots; ++i) {
        EXPECT_EQ(ReportEvents(i), std::vector<std::string>{"done"}) << "slot " << i;
    }
    // The failure is the first report although slot 2 was loading meanwhile: a slot goes in place
    // only when the outcome of the save before it is known.
    ExpectReport(0, {"schule", 1, "failed", 0, "Download fehlgeschlagen nach 4 Versuchen",
                     "Speicher voll oder nicht beschreibbar (Lokales Manifest nicht speicherbar)"});
    EXPECT_EQ(LocalManifest::Load(ManifestPath("schule")).entries, Entries(2, kSlots));
    EXPECT_EQ(log.Count(LogLevel::Error, "Lokales Manifest nicht speicherbar: "), 1);
    EXPECT_GE(StatusIndex("Fehler beim Laden von Film 1"), 0);
    EXPECT_EQ(Status(), "Videos konnten nicht geladen werden — bitte Speicher prüfen");
    EXPECT_FALSE(soundStarts.empty()) << "the error sound";
}

TEST_F(SyncRunTest, DestroyingTheComponentMidRunStillCleansUp) {
    server.ServeStall("/videos/herd.mp4", "herd", 0);
    const Slot stove{1, "Herd", server.Url("/videos/herd.mp4"), "herd.mp4", 4, ""};
    ServeManifest({stove});

    RoutineHandle h = Start("schule");
    // Waits until the server has the video request hanging, so the component is destroyed in the
    // middle of a transfer and not while the run is still planning.
    ASSERT_TRUE(Pump([&] { return server.StalledCount() > 0; }, 0.01));
    EXPECT_TRUE(VideoDownloader::LaeuftDownload());
    EXPECT_EQ(bridge.WakeLocksHeld(), 1);

    engine().Destroy(downloader->gameObject());
    Step();
    downloader = nullptr;

    EXPECT_FALSE(h.IsRunning());
    EXPECT_FALSE(verdict.has_value()) << "nobody is told when the component is gone";
    ExpectCleanedUp();
    // The transfer was held to the end to show that the clean-up does not wait for the server. The
    // stalled request is let go before the server is taken down.
    server.ReleaseStalls();
}

TEST_F(SyncRunTest, ARunStoppedFromOutsideStopsPingingAndFollowingTheHead) {
    server.ServeStall("/videos/herd.mp4", "herd", 0);
    const Slot stove{1, "Herd", server.Url("/videos/herd.mp4"), "herd.mp4", 4, ""};
    ServeManifest({stove});
    AudioSource& ping = AddAudioSource("Ping");
    downloader->pingAudioSource = ping;

    RoutineHandle h = Start("schule");
    ASSERT_TRUE(Pump([&] { return server.StalledCount() > 0; }, 0.01));
    ASSERT_TRUE(downloader->IsDownloading());

    // The component lives on here, unlike when it is destroyed, so nothing but the clean-up of the
    // stopped run can end the ping routine, the downloading state and the keep-alive.
    h.Stop();
    EXPECT_FALSE(h.IsRunning());
    EXPECT_FALSE(downloader->IsDownloading());
    EXPECT_FALSE(Access::PingRoutine(*downloader).IsRunning());
    // 1250 frames of 0.02 s make the 25 s. Pump returns true as soon as the ping plays and false
    // once the frames are used up, so running out is the result wanted here.
    EXPECT_FALSE(Pump([&] { return ping.isPlaying(); }, 0.02, 1250)) << "a ping within 25 s after the stop";
    ExpectCleanedUp();
    server.ReleaseStalls();
}

}  // namespace
}  // namespace obl
