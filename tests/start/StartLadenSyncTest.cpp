// The start sequence with the scene's real VideoDownloader against a content
// server on loopback: what is loaded, asked and shown in which order.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "content/VideoDownloader.h"
#include "start/StartLaden.h"
#include "tests/content/SyncFixture.h"
#include "tests/start/StartSzene.h"
#include "tests/support/TestHttpServer.h"

namespace obl {
namespace {

// Joins the downloader and server of the base fixture with a start scene. Tests set up the
// server's answers and the installed files first, then call BaueSzene and run frames, because the
// sequence reads both once frames run.
class StartLadenSyncTest : public test::SyncTest {
protected:
    /// The server answers each experience's manifest request with its slots.
    void ServeManifests(const std::map<std::string, std::vector<Slot>>& slots) {
        // The answers are turned into JSON up front and copied into the handler, which outlives
        // this call and the map passed in.
        std::map<std::string, std::string> antworten;
        for (const auto& [id, liste] : slots) {
            VideoManifest m;
            m.slots = liste;
            antworten[id] = m.ToJson();
        }
        server.On("GET", "/api/manifest", [antworten](const httplib::Request& req, httplib::Response& res) {
            const auto it = antworten.find(req.get_param_value("experience"));
            // An experience without an entry gets a 404, so a request nobody planned for does not
            // pass as an empty manifest.
            if (it == antworten.end()) {
                res.status = 404;
                return;
            }
            res.set_content(it->second, "application/json");
        });
    }

    /// Nine school videos on the server; with `installiert` also on the device.
    std::vector<Slot> Schulvideos(bool installiert) {
        std::vector<Slot> slots;
        for (int slot = 1; slot <= 9; ++slot) {
            // The seed character differs per slot, from 'b' for slot 1 to 'j' for slot 9, so the
            // files do not share one content.
            const std::string inhalt = test::Bytes(300, static_cast<char>('a' + slot));
            // The fixed "0" in front gives two digits only for slots below ten.
            slots.push_back(Video(slot, "schule-0" + std::to_string(slot) + ".mp4", inhalt));
            if (installiert) {
                // Installs the very bytes the server's manifest describes, so the device's stock
                // matches it.
                Install("schule", slots.back(), inhalt);
            }
        }
        return slots;
    }

    void BaueSzene() { szene = test::StartSzene::Baue(engine(), downloader); }

    /// Runs frames until the selection shows; remembers whether the question
    /// ever did.
    bool BisZurAuswahl() {
        return Pump([this] {
            // Looked at on each poll, because the question may be gone again by the time the
            // selection shows.
            frageGesehen = frageGesehen || szene.FrageSichtbar();
            return szene.AuswahlSichtbar();
        });
    }

    std::vector<std::string> ManifestAnfragen() const {
        std::vector<std::string> out;
        for (const auto& r : server.RequestsTo("/api/manifest")) {
            out.push_back(r.query);
        }
        return out;
    }
    // Counts requests rather than distinct files, so a file fetched twice shows as one too many.
    int Dateianfragen(const std::string& praefix) const {
        int n = 0;
        for (const auto& r : server.Requests()) {
            n += r.path.rfind("/videos/" + praefix, 0) == 0 ? 1 : 0;
        }
        return n;
    }

    test::StartSzene szene;
    bool frageGesehen = false;
};

TEST_F(StartLadenSyncTest, WithTheSchoolStockCompleteTheSelectionFollowsTheStovesLoadWithoutAQuestion) {
    // The stove video is not installed and has to be fetched, while the school is already
    // complete.
    ServeManifests({{"oefen", {Video(1, "stufe-01.mp4", test::Bytes(500))}}, {"schule", Schulvideos(true)}});
    BaueSzene();
    ASSERT_TRUE(BisZurAuswahl());
    EXPECT_FALSE(frageGesehen);
    EXPECT_TRUE(log.Has(LogLevel::Info,
                        "Startladen: Die Schul-Videos liegen vollständig auf der Brille — es wird nicht gefragt."));
    // Whether the school is complete is decided on the device: its manifest is never requested.
    EXPECT_EQ(ManifestAnfragen(), std::vector<std::string>{"experience=oefen"});
    EXPECT_EQ(Dateianfragen("stufe-"), 1);
    EXPECT_EQ(downloader->DownloadCanvas(), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Warning, "Startladen"), 0);
}

TEST_F(StartLadenSyncTest, AnsweringNoLoadsNoSchoolFile) {
    ServeManifests({{"oefen", {Video(1, "stufe-01.mp4", test::Bytes(500))}}, {"schule", Schulvideos(false)}});
    BaueSzene();
    ASSERT_TRUE(Pump([this] { return szene.FrageSichtbar(); }));
    // The answer is given by looking at the surface, so the button has to complete its dwell
    // first.
    szene.Ziele(szene.neinTreffer);
    ASSERT_TRUE(BisZurAuswahl());
    EXPECT_TRUE(log.Has(LogLevel::Info, "Startladen: „Nein“ gewählt."));
    // After a no, not even the school's manifest is asked for.
    EXPECT_EQ(ManifestAnfragen(), std::vector<std::string>{"experience=oefen"});
    EXPECT_EQ(Dateianfragen("schule-"), 0);
    EXPECT_FALSE(VideoDownloader::HatVollstaendigenBestand("schule", 9));
}

TEST_F(StartLadenSyncTest, AnsweringYesByLookingLoadsTheSchoolBeforeTheSelection) {
    ServeManifests({{"oefen", {Video(1, "stufe-01.mp4", test::Bytes(500))}}, {"schule", Schulvideos(false)}});
    BaueSzene();
    ASSERT_TRUE(Pump([this] { return szene.FrageSichtbar(); }));
    szene.Ziele(szene.jaTreffer);
    ASSERT_TRUE(Pump([this] { return !szene.FrageSichtbar(); }));
    // Takes the aim away once the question has closed, so no hover state is left over for what
    // follows.
    szene.Ziele(nullptr);
    EXPECT_TRUE(log.Has(LogLevel::Info, "Startladen: „Ja“ gewählt."));
    // The selection waits for the school run.
    EXPECT_FALSE(szene.AuswahlSichtbar());
    ASSERT_TRUE(BisZurAuswahl());
    // The order matters too: the stoves are loaded before the question, the school after it.
    EXPECT_EQ(ManifestAnfragen(), (std::vector<std::string>{"experience=oefen", "experience=schule"}));
    // Nine requests for nine slots means each was fetched once, with none repeated.
    EXPECT_EQ(Dateianfragen("schule-"), 9);
    EXPECT_TRUE(VideoDownloader::HatVollstaendigenBestand("schule", 9));
    EXPECT_EQ(downloader->DownloadCanvas(), nullptr);
}

TEST_F(StartLadenSyncTest, AnUnreachableServerLeavesTheLastMessageReadableBeforeGoingOn) {
    int geschlossenerPort = 0;
    {
        // Opened only to learn a free port. The server is gone at the end of the block, so
        // connections to that port find nobody listening.
        test::TestHttpServer weg;
        geschlossenerPort = weg.Port();
    }
    // Has to be set before the scene is built and its first load begins.
    downloader->baseUrl = "http://127.0.0.1:" + std::to_string(geschlossenerPort) + "/";
    BaueSzene();
    const std::string warnung =
        "Startladen: „Öfen“ (oefen) ist unvollständig geblieben. Die Auswahl erscheint trotzdem.";
    ASSERT_TRUE(Pump([&] { return log.Has(LogLevel::Warning, warnung); }));
    // The pause is measured from the frame in which the warning appears to the one in which the
    // display is gone.
    const double gewarnt = clock().Now();
    EXPECT_EQ(Status(), "Keine Verbindung zum Server. Bitte WLAN prüfen und die App neu starten.");

    // The display stays up for the whole pause, then goes as the question comes.
    ASSERT_TRUE(Pump([this] { return downloader->DownloadCanvas() == nullptr; }));
    const double abgebaut = clock().Now();
    // The lower bound allows for rounding in the clock, the upper one for the frames in which the
    // change is noticed.
    EXPECT_GE(abgebaut - gewarnt, 6.0 - 1e-6);
    EXPECT_LT(abgebaut - gewarnt, 6.1);
    EXPECT_TRUE(szene.FrageSichtbar());
}

}  // namespace
}  // namespace obl
