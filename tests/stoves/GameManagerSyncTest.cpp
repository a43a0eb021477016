// The stoves sequence's sync through a real VideoDownloader against a content
// server on loopback. The HTTP worker runs in real time while the engine's
// clock is manual, so the frames sleep a moment of real time each.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "protocol/Sha256.h"
#include "protocol/VideoManifest.h"
#include "tests/stoves/StovesFixture.h"
#include "tests/support/TestHttpServer.h"

namespace obl {
namespace {

using test::kExactFrame;

class GameManagerSyncTest : public test::StovesTest {
public:
    GameManagerSyncTest() { routinesTimings.assign(4, 1.0e6f); }

    bool Pump(const std::function<bool()>& done, int limitSeconds = 20000) {
        for (int i = 0; i < limitSeconds && !done(); ++i) {
            Step(kExactFrame);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        return done();
    }
    static constexpr const char* kIncomplete =
        "Nicht alle Videos konnten geladen werden. Erfahrung startet mit dem lokal vorhandenen Stand.";
};

TEST_F(GameManagerSyncTest, ANewVersionFromTheSyncIsPlayedFromTheManifestItRewrote) {
    test::TestHttpServer server;
    StoreAllVideos();
    // The server has a newer stage-2 video under another name; the other
    // slots are as on the device.
    const std::string newFile = "oefen-02-v2.mp4";
    const std::string inhalt(4096, 'n');
    server.ServeBytes("/videos/" + newFile, inhalt);
    VideoManifest m;
    for (int slot = 1; slot <= kStages; ++slot) {
        if (slot == 2) {
            m.slots.push_back({slot,
                               {},
                               server.Url("/videos/" + newFile),
                               newFile,
                               static_cast<std::int64_t>(inhalt.size()),
                               Sha256::OfText(inhalt).value()});
        } else {
            server.ServeBytes("/videos/" + Name(slot), "video");
            m.slots.push_back(
                {slot, {}, server.Url("/videos/" + Name(slot)), Name(slot), 5, Sha256::OfText("video").value()});
        }
    }
    server.ServeBytes("/api/manifest", m.ToJson());
    server.ServeStatus("/api/report", 200);
    clips->clips[(Folder() / newFile).string()] = {.length = kVideoLength, .frameRate = kFrameRate};
    downloaderUrl = server.BaseUrl() + "/";
    Build();
    ASSERT_TRUE(Pump([this, &newFile] { return players[1]->url.find(newFile) != std::string::npos; }));
    EXPECT_EQ(players[1]->url, "file://" + (Folder() / newFile).string());
    EXPECT_FALSE(log.Has(LogLevel::Error, kIncomplete));
    ASSERT_TRUE(RunToStage(0, 10.0));
}

TEST_F(GameManagerSyncTest, AnUnreachableServerWithoutALocalStockIsAnErrorAndTheStagesPlayTheirVideoClipsNames) {
    // The files lie there, but nothing records them: the offline verdict is
    // false.
    StoreAllVideos();
    std::filesystem::remove(Folder() / "manifest.local.json");
    int closed = 0;
    {
        test::TestHttpServer gone;
        closed = gone.Port();
    }
    downloaderUrl = "http://127.0.0.1:" + std::to_string(closed) + "/";
    Build();
    // Nothing is set up while the sync runs: until the verdict is logged, in
    // whichever frame the refused connection comes back, no player has a URL.
    int framesBeforeTheVerdict = 0;
    ASSERT_TRUE(Pump([this, &framesBeforeTheVerdict] {
        if (log.Has(LogLevel::Error, kIncomplete)) {
            return true;
        }
        EXPECT_TRUE(players[0]->url.empty()) << "after " << framesBeforeTheVerdict << " frames";
        ++framesBeforeTheVerdict;
        return false;
    }));
    EXPECT_EQ(players[0]->url, "file://" + Path(1));
    ASSERT_TRUE(RunToStage(0, 10.0));
}

}  // namespace
}  // namespace obl
