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

// Puts the start scene on top of the sync fixture, so that one frame loop drives the real
// downloader and the sequence. Tests set the server's answers first and then build the scene. What
// was asked is read from the server's request record, what was shown from the scene parts and the
// log.
class StartLadenSyncTest : public test::SyncTest {
protected:
    /// The server answers each experience's manifest request with its slots.
    void ServeManifests(const std::map<std::string, std::vector<Slot>>& slots) {
        std::map<std::string, std::string> answers;
        for (const auto& [id, liste] : slots) {
            VideoManifest m;
            m.slots = liste;
            answers[id] = m.ToJson();
        }
        // The answers are captured by copy because the handler is called long after this function
        // has returned.
        server.On("GET", "/api/manifest", [answers](const httplib::Request& req, httplib::Response& res) {
            const auto it = answers.find(req.get_param_value("experience"));
            // An experience without an entry gets a 404, so a test must list each one whose
            // manifest it wants served.
            if (it == answers.end()) {
                res.status = 404;
                return;
            }
            res.set_content(it->second, "application/json");
        });
    }

    /// Nine school videos on the server; with `installed` also on the device.
    std::vector<Slot> SchoolVideos(bool installed) {
        std::vector<Slot> slots;
        for (int slot = 1; slot <= 9; ++slot) {
            // Each slot passes a different character, 'b' for slot 1 up to 'j' for slot 9, to tell
            // the videos apart.
            const std::string inhalt = test::Bytes(300, static_cast<char>('a' + slot));
            slots.push_back(Video(slot, "schule-0" + std::to_string(slot) + ".mp4", inhalt));
            if (installed) {
                Install("schule", slots.back(), inhalt);
            }
        }
        return slots;
    }

    void BuildScene() { scene = test::StartSceneParts::Build(engine(), downloader); }

    /// Runs frames until the selection shows; remembers whether the question
    /// ever did.
    bool RunToSelection() {
        return Pump([this] {
            // The question can come and go before the selection shows, so it is looked for at each
            // check and remembered once seen.
            questionSeen = questionSeen || scene.QuestionVisible();
            return scene.SelectionVisible();
        });
    }

    std::vector<std::string> ManifestRequests() const {
        std::vector<std::string> out;
        for (const auto& r : server.RequestsTo("/api/manifest")) {
            // The query strings are kept in the order of the record, so a test can compare which
            // experience was asked for first.
            out.push_back(r.query);
        }
        return out;
    }
    int FileRequests(const std::string& prefix) const {
        int n = 0;
        for (const auto& r : server.Requests()) {
            // rfind with start position 0 can match only at the beginning, which makes this a
            // prefix test on the path.
            n += r.path.rfind("/videos/" + prefix, 0) == 0 ? 1 : 0;
        }
        return n;
    }

    test::StartSceneParts scene;
    bool questionSeen = false;
};

TEST_F(StartLadenSyncTest, WithTheSchoolStockCompleteTheSelectionFollowsTheStovesLoadWithoutAQuestion) {
    ServeManifests({{"oefen", {Video(1, "stufe-01.mp4", test::Bytes(500))}}, {"schule", SchoolVideos(true)}});
    BuildScene();
    ASSERT_TRUE(RunToSelection());
    EXPECT_FALSE(questionSeen);
    EXPECT_TRUE(log.Has(LogLevel::Info,
                        "Startladen: Die Schul-Videos liegen vollständig auf der Brille — es wird nicht gefragt."));
    // The school's manifest is not requested at all: its completeness is decided from the files on
    // the device.
    EXPECT_EQ(ManifestRequests(), std::vector<std::string>{"experience=oefen"});
    // The stove video was not installed beforehand, so it has to be fetched exactly once.
    EXPECT_EQ(FileRequests("stufe-"), 1);
    EXPECT_EQ(downloader->DownloadCanvas(), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Warning, "Startladen"), 0);
}

TEST_F(StartLadenSyncTest, AnsweringNoLoadsNoSchoolFile) {
    ServeManifests({{"oefen", {Video(1, "stufe-01.mp4", test::Bytes(500))}}, {"schule", SchoolVideos(false)}});
    BuildScene();
    // The answer surfaces are aimed at only once the question is up; the selection appears only
    // after it has been answered.
    ASSERT_TRUE(Pump([this] { return scene.QuestionVisible(); }));
    scene.AimAt(scene.noHit);
    ASSERT_TRUE(RunToSelection());
    EXPECT_TRUE(log.Has(LogLevel::Info, "Startladen: „Nein“ gewählt."));
    EXPECT_EQ(ManifestRequests(), std::vector<std::string>{"experience=oefen"});
    EXPECT_EQ(FileRequests("schule-"), 0);
    // The nine slots are still missing on the device, so "no" left the stock as it was.
    EXPECT_FALSE(VideoDownloader::HatVollstaendigenBestand("schule", 9));
}

TEST_F(StartLadenSyncTest, AnsweringYesByLookingLoadsTheSchoolBeforeTheSelection) {
    ServeManifests({{"oefen", {Video(1, "stufe-01.mp4", test::Bytes(500))}}, {"schule", SchoolVideos(false)}});
    BuildScene();
    ASSERT_TRUE(Pump([this] { return scene.QuestionVisible(); }));
    scene.AimAt(scene.yesHit);
    // The question disappears when the dwell on "yes" completes; only then is the aim taken away.
    ASSERT_TRUE(Pump([this] { return !scene.QuestionVisible(); }));
    scene.AimAt(nullptr);
    EXPECT_TRUE(log.Has(LogLevel::Info, "Startladen: „Ja“ gewählt."));
    // The selection waits for the school run.
    EXPECT_FALSE(scene.SelectionVisible());
    ASSERT_TRUE(RunToSelection());
    // The stoves come first and the school only after the answer. The extra parentheses keep the
    // macro from splitting its argument at the comma inside the braces.
    EXPECT_EQ(ManifestRequests(), (std::vector<std::string>{"experience=oefen", "experience=schule"}));
    // One request for each of the nine school videos, so none was fetched twice.
    EXPECT_EQ(FileRequests("schule-"), 9);
    EXPECT_TRUE(VideoDownloader::HatVollstaendigenBestand("schule", 9));
    EXPECT_EQ(downloader->DownloadCanvas(), nullptr);
}

TEST_F(StartLadenSyncTest, AnUnreachableServerLeavesTheLastMessageReadableBeforeGoingOn) {
    int closedPort = 0;
    {
        // The server lives only within this block. Its port was free to listen on a moment ago and
        // has no listener afterwards, so the connection attempt fails.
        test::TestHttpServer gone;
        closedPort = gone.Port();
    }
    downloader->baseUrl = "http://127.0.0.1:" + std::to_string(closedPort) + "/";
    BuildScene();
    const std::string warning =
        "Startladen: „Öfen“ (oefen) ist unvollständig geblieben. Die Auswahl erscheint trotzdem.";
    ASSERT_TRUE(Pump([&] { return log.Has(LogLevel::Warning, warning); }));
    const double warned = clock().Now();
    // Read at the moment of the warning: the download display is still up and shows the reason.
    EXPECT_EQ(Status(), "Keine Verbindung zum Server. Bitte WLAN prüfen und die App neu starten.");

    // The display stays up for the whole pause, then goes as the question comes.
    ASSERT_TRUE(Pump([this] { return downloader->DownloadCanvas() == nullptr; }));
    const double tornDown = clock().Now();
    // The pause lasts six seconds. The small allowance below takes up rounding in the clock, and
    // the upper limit of 6.1 leaves room for a few frames.
    EXPECT_GE(tornDown - warned, 6.0 - 1e-6);
    EXPECT_LT(tornDown - warned, 6.1);
    // Checked without another frame in between: the display is gone and the question is already
    // there, even though the stoves stayed incomplete.
    EXPECT_TRUE(scene.QuestionVisible());
}

}  // namespace
}  // namespace obl
