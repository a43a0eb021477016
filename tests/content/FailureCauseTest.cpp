// What a failed slot's report and the download display say about why: the
// last attempt's cause in the report, and advice that fits it on the display
// (a refused token or a broken server is not the Wi-Fi's fault).

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>

#include "tests/content/SyncFixture.h"

namespace obl {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Two parameterised suites run a whole sync against the test server, make one request fail, and
// compare the texts that come out. In the first the manifest arrives and one file goes wrong: the
// case's `setUp` member prepares the failure and returns the slot, the test publishes it in the
// manifest, syncs, then reads the posted report and the display. In the second the manifest
// request itself fails, so the display alone carries the advice. The failure has to be in place
// before `Sync` is called.
constexpr const char* kWifi = "Videos konnten nicht geladen werden — bitte WLAN prüfen";

// Needed because the two types name each other: `CauseCase` holds a pointer to a member of the
// fixture, and the fixture takes `CauseCase` as its parameter type.
class SlotFailureCauseTest;

struct CauseCase {
    const char* name;
    /// Serves the slot's file the failing way; the slot the manifest lists.
    VideoManifest::Slot (SlotFailureCauseTest::*setUp)();
    // Compared only from the start of the text. Prefixes that end in an open bracket leave the
    // reason behind it free.
    const char* causePrefix;
    const char* display;
};

// GoogleTest finds this by argument-dependent lookup. Without it, failure output would show the
// raw bytes of the struct.
void PrintTo(const CauseCase& c, std::ostream* os) { *os << c.name; }

// The setups are public because the case table below takes their addresses from outside the class.
class SlotFailureCauseTest : public test::SyncTest, public ::testing::WithParamInterface<CauseCase> {
public:
    VideoManifest::Slot Refused() { return Answering(401); }
    VideoManifest::Slot Forbidden() { return Answering(403); }
    VideoManifest::Slot NotFound() { return Answering(404); }
    VideoManifest::Slot Unavailable() { return Answering(503); }
    VideoManifest::Slot Silent() {
        server.ServeStall("/videos/film.mp4", "film", 0);
        return Film("film");
    }
    // Only the file's address is dead. The manifest and the report still go to the running server.
    VideoManifest::Slot Unreachable() {
        auto slot = Film("film");
        slot.url = "http://127.0.0.1:1/videos/film.mp4";
        return slot;
    }
    // As long as the announced "film", 4 bytes each, so the size fits and only the digest differs.
    VideoManifest::Slot Corrupt() {
        server.ServeBytes("/videos/film.mp4", "fil!");
        return Film("film");
    }
    // Sends 5 bytes where 4 are announced, which gives the "mehr als 4 Bytes" in the expected
    // cause.
    VideoManifest::Slot Longer() {
        server.ServeBytes("/videos/film.mp4", "film!");
        return Film("film");
    }
    // The server delivers the right bytes, but the partial file is a link to /dev/full, where
    // every write fails for lack of space. The folder must exist before the link can be made.
    VideoManifest::Slot StorageFull() {
        server.ServeBytes("/videos/film.mp4", "film");
        fs::create_directories(Folder("schule"));
        fs::create_symlink("/dev/full", Folder("schule") / "film.mp4.part");
        return Film("film");
    }

private:
    /// The slot as the manifest announces it: `content`'s size and digest.
    VideoManifest::Slot Film(const std::string& content) {
        return {1,
                "Film",
                server.Url("/videos/film.mp4"),
                "film.mp4",
                static_cast<std::int64_t>(content.size()),
                test::Sha256Hex(content)};
    }
    VideoManifest::Slot Answering(int status) {
        server.ServeStatus("/videos/film.mp4", status);
        return Film("film");
    }
};

TEST_P(SlotFailureCauseTest, TheReportNamesTheLastAttemptsCauseAndTheDisplayAdvisesForIt) {
    const VideoManifest::Slot slot = (this->*GetParam().setUp)();
    ServeManifest({slot});
    // No retries means a single attempt, hence "nach 1 Versuchen" in the report below.
    downloader->maxRetries = 0;
    // Must stay at 1 s, since the Silence case expects "seit 1 s" in its cause.
    downloader->idleTimeoutSeconds = 1.0f;

    EXPECT_EQ(Sync("schule"), false);
    server.ReleaseStalls();

    const auto reports = server.RequestsTo("/api/report");
    ASSERT_EQ(reports.size(), 1u);
    const auto body = nlohmann::json::parse(reports[0].body);
    EXPECT_EQ(body.value("error", ""), "Download fehlgeschlagen nach 1 Versuchen") << "the one text readers match";
    const std::string cause = body.value("cause", "");
    // `rfind` from position 0 can match only at the very start. A missing cause reads as empty and
    // fails here.
    EXPECT_EQ(cause.rfind(GetParam().causePrefix, 0), 0u) << cause;
    ASSERT_NE(downloader->StatusText(), nullptr);
    EXPECT_EQ(downloader->StatusText()->text, GetParam().display);
}

constexpr const char* kAccess = "Videos konnten nicht geladen werden — Zugang verweigert, bitte Betreuer fragen";

INSTANTIATE_TEST_SUITE_P(
    Cases, SlotFailureCauseTest,
    ::testing::Values(
        CauseCase{"TokenRefused", &SlotFailureCauseTest::Refused, "Zugang verweigert (HTTP 401)", kAccess},
        CauseCase{"Forbidden", &SlotFailureCauseTest::Forbidden, "Zugang verweigert (HTTP 403)", kAccess},
        CauseCase{"NotFound", &SlotFailureCauseTest::NotFound, "Serverfehler (HTTP 404)",
                  "Videos konnten nicht geladen werden — Fehler am Server, bitte Betreuer fragen"},
        CauseCase{"GatewayUnavailable", &SlotFailureCauseTest::Unavailable, "Server nicht verfügbar (HTTP 503)", kWifi},
        CauseCase{"Silence", &SlotFailureCauseTest::Silent, "Zeitüberschreitung (seit 1 s keine Daten)", kWifi},
        CauseCase{"NoConnection", &SlotFailureCauseTest::Unreachable, "keine Verbindung (", kWifi},
        CauseCase{"ChecksumMismatch", &SlotFailureCauseTest::Corrupt, "Prüfsumme weicht ab", kWifi},
        CauseCase{"SizeMismatch", &SlotFailureCauseTest::Longer, "Größe weicht ab (mehr als 4 Bytes)", kWifi},
        CauseCase{"StorageFull", &SlotFailureCauseTest::StorageFull, "Speicher voll oder nicht beschreibbar (",
                  "Videos konnten nicht geladen werden — bitte Speicher prüfen"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ManifestCase {
    const char* name;
    int status;
    const char* display;
};

void PrintTo(const ManifestCase& c, std::ostream* os) { *os << c.name; }

// Adds nothing, but a suite has one parameter type, so these cases need their own fixture.
class ManifestFailureCauseTest : public test::SyncTest, public ::testing::WithParamInterface<ManifestCase> {};

TEST_P(ManifestFailureCauseTest, WithoutStockTheDisplayAdvisesForTheManifestsFailure) {
    server.ServeStatus("/api/manifest", GetParam().status);

    EXPECT_EQ(Sync("schule"), false);

    ASSERT_NE(downloader->StatusText(), nullptr);
    EXPECT_EQ(downloader->StatusText()->text, GetParam().display);
    // A failed manifest leads to no report at all, unlike a failed file.
    EXPECT_TRUE(server.RequestsTo("/api/report").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ManifestFailureCauseTest,
    ::testing::Values(ManifestCase{"TokenRefused", 401, "Zugang zum Server verweigert. Bitte Betreuer fragen."},
                      ManifestCase{"Forbidden", 403, "Zugang zum Server verweigert. Bitte Betreuer fragen."},
                      ManifestCase{"UnknownExperience", 404, "Der Server meldet einen Fehler. Bitte Betreuer fragen."},
                      ManifestCase{"GatewayUnavailable", 503,
                                   "Keine Verbindung zum Server. Bitte WLAN prüfen und die App neu starten."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace obl
