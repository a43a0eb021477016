// The headset taken off and put on in a scene of the build, on the manual
// clock, with the simulated display service; the download case runs a real
// sync run against a content server on loopback that never answers.

#include "device/MountHeadsetController.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "content/VideoDownloader.h"
#include "engine/Engine.h"
#include "engine/LogCapture.h"
#include "platform/meta/HeadsetEvents.h"
#include "platform/meta/SimulatedDisplayService.h"
#include "platform/pico/AppFocus.h"
#include "protocol/Sha256.h"
#include "protocol/VideoManifest.h"
#include "stoves/GameManager.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestHttpServer.h"

namespace obl {
namespace {

// The texts serve to tell the controller's paths apart: taking the headset off logs either this
// one or the one about a running download, and the tests count both.
constexpr const char* kPaused = "Headset removed. Game paused. Time.timeScale = 0";
constexpr const char* kResumed = "Headset put on. Game resumed. Time.timeScale = 1";
constexpr const char* kDuringDownload =
    "Headset removed während eines Video-Downloads — kein Szenen-Neustart, Download läuft im Hintergrund weiter.";

/// Which SDK reports the headset: the Meta mount events or the PICO focus.
struct EventSource {
    const char* name;
    void (*takeOff)();
    void (*putOn)();
};
const EventSource kMeta{"Meta", &meta::HeadsetEvents::RaiseUnmounted, &meta::HeadsetEvents::RaiseMounted};
const EventSource kPico{"Pico", &pico::AppFocus::RaiseFocusLost, &pico::AppFocus::RaiseFocusAcquired};

// Builds a one-scene game with the controller and a downloader in it. It is no GoogleTest fixture
// itself, so the parameterised and the plain test class below can each combine it with their own
// base.
class MountHeadsetFixture : public test::EngineHarness {
public:
    MountHeadsetFixture() {
        // Finished is static and outlives the engine of a single test, so it is reset here and
        // again in the destructor; a leftover true would change how the controller reacts.
        GameManager::Finished = false;
        engine().persistentDataPath = data.str();
        // The engine calls this builder at each load of the scene, the first one as well as each
        // restart.
        engine().AddSceneToBuild({"Schule", "Assets/Scenes/Schule.unity", [this](Engine& e) { BuildScene(e); }});
        engine().LoadSceneImmediately(0);
        Step();
    }
    ~MountHeadsetFixture() { GameManager::Finished = false; }

    void BuildScene(Engine& e) {
        // Counting the builds is how the tests see a restart: 1 means only the first load has
        // happened, 2 means one restart.
        ++builds;
        e.CreateObject("Headset").AddComponent<MountHeadsetController>();
        auto& vd = e.CreateObject("VideoDownloader").AddComponent<VideoDownloader>();
        vd.baseUrl = server.BaseUrl() + "/";
        // Far more than the manual time that passes in a test, so the stalled transfer does not
        // run into the downloader's own time limit.
        vd.idleTimeoutSeconds = 1e6f;
    }
    // Looked up at each call, because a restart builds a new downloader and a stored reference
    // would point to the old one.
    VideoDownloader& Downloader() { return *engine().FindObject("VideoDownloader")->GetComponent<VideoDownloader>(); }
    int Messages(const char* text) const { return log.Count(LogLevel::Warning, text); }

    test::TempDir data;
    test::TestHttpServer server;
    meta::ScopedDisplayService displayService{std::make_unique<meta::SimulatedDisplayService>()};
    // Refers to the service owned by the member above, so it has to be declared after it.
    meta::SimulatedDisplayService& display = static_cast<meta::SimulatedDisplayService&>(*displayService.get());
    LogCapture log;
    int builds = 0;
};

class MountHeadsetTest : public ::testing::TestWithParam<EventSource>, public MountHeadsetFixture {
protected:
    void TakeOff() { GetParam().takeOff(); }
    void PutOn() { GetParam().putOn(); }
};

TEST_P(MountHeadsetTest, OffForFiveSecondsThenOnResumesAtFullSpeedAndRecentres) {
    TakeOff();
    EXPECT_FLOAT_EQ(engine().timeScale(), 0.0f);
    EXPECT_EQ(Messages(kPaused), 1);
    RunFor(5.0);
    PutOn();
    EXPECT_FLOAT_EQ(engine().timeScale(), 1.0f);
    EXPECT_EQ(Messages(kResumed), 1);
    EXPECT_EQ(display.RecenterRequests(), 1);
    // Together with the 5 s before, this goes well past the 8 s mark at which the restart would
    // have come.
    RunFor(10.0);
    EXPECT_EQ(builds, 1) << "the cancelled restart must not fire";
}

TEST_P(MountHeadsetTest, OffForEightSecondsOfRealTimeRestartsTheActiveScene) {
    TakeOff();
    // 7.9 s and then 0.2 s put the checks on either side of the 8 s limit. The time scale is 0
    // meanwhile, so a wait counted in scaled time would never end.
    RunFor(7.9);
    EXPECT_EQ(builds, 1);
    RunFor(0.2);
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(engine().ActiveScene().buildIndex, 0);
    EXPECT_FLOAT_EQ(engine().timeScale(), 0.0f) << "the reloaded scene stays paused until the headset is on";
    Step();
    PutOn();
    EXPECT_FLOAT_EQ(engine().timeScale(), 1.0f);
    // A controller of the old scene that was still listening would log the message a second time.
    EXPECT_EQ(Messages(kResumed), 1) << "only the reloaded scene's controller still listens";
    RunFor(10.0);
    EXPECT_EQ(builds, 2);
}

TEST_P(MountHeadsetTest, RepeatedTakeOffsCountTheWaitFromTheLatest) {
    TakeOff();
    RunFor(5.0);
    TakeOff();
    RunFor(5.0);
    // Ten seconds after the first take-off but only five after the second. Another 3.1 s make 8.1
    // s since the second, and the restart comes.
    EXPECT_EQ(builds, 1);
    RunFor(3.1);
    EXPECT_EQ(builds, 2);
}

TEST_P(MountHeadsetTest, AfterTheExperienceHasFinishedOffIsSilentAndOnRestartsAtOnce) {
    // After the end, taking the headset off still stops time but starts no wait, as the 20 s
    // without a second build show. Putting it on restarts the scene in place of the usual message
    // and recentring.
    GameManager::Finished = true;
    TakeOff();
    EXPECT_FLOAT_EQ(engine().timeScale(), 0.0f);
    EXPECT_TRUE(log.Entries().empty());
    RunFor(20.0);
    EXPECT_EQ(builds, 1);
    PutOn();
    EXPECT_FLOAT_EQ(engine().timeScale(), 1.0f);
    // The new scene is counted after the next frame has run.
    Step();
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(display.RecenterRequests(), 0);
    EXPECT_EQ(Messages(kResumed), 0);
}

TEST_P(MountHeadsetTest, DuringASyncRunNoRestartHoweverLongTheHeadsetStaysOff) {
    // One video whose transfer goes silent after a few bytes and stays so.
    const std::string inhalt(4000, 'v');
    // The manifest below announces all 4000 bytes, but the server falls silent partway, so the
    // file cannot be completed and the sync run stays active.
    server.ServeStall("/videos/schule-01.mp4", inhalt, 100);
    VideoManifest manifest;
    manifest.slots = {{1, "", server.Url("/videos/schule-01.mp4"), "schule-01.mp4",
                       static_cast<std::int64_t>(inhalt.size()), Sha256::OfText(inhalt).value()}};
    server.ServeBytes("/api/manifest", manifest.ToJson());
    auto& vd = Downloader();
    RoutineHandle lauf = vd.StartRoutine(vd.EnsureVideosExist("schule"));
    // The transfer runs in real time while the engine runs on its manual clock, so each pass
    // advances both by about a millisecond. The bound of 5000 passes makes a transfer that never
    // starts fail at the next assertion instead of hanging.
    for (int i = 0; i < 5000 && server.StalledCount() == 0; ++i) {
        Step(0.001);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(server.StalledCount(), 1u);
    ASSERT_TRUE(VideoDownloader::LaeuftDownload());
    TakeOff();
    EXPECT_FLOAT_EQ(engine().timeScale(), 0.0f);
    EXPECT_EQ(Messages(kDuringDownload), 1);
    EXPECT_EQ(Messages(kPaused), 0);
    // 3000 steps of 0.02 s are several times the 8 s after which a restart would otherwise come.
    // The short sleeps now and then give the transfer some real time too.
    for (int i = 0; i < 3000; ++i) {  // 60 s of manual time while curl waits for real
        Step(0.02);
        if (i % 100 == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    EXPECT_EQ(builds, 1);
    EXPECT_TRUE(VideoDownloader::LaeuftDownload()) << "the sync run goes on";
    PutOn();
    EXPECT_FLOAT_EQ(engine().timeScale(), 1.0f);
    EXPECT_EQ(Messages(kResumed), 1);
    // The run is ended before the server lets go of the connection, so it cannot take the end of
    // the stall for progress or an error.
    lauf.Stop();
    Step();
    server.ReleaseStalls();
}

// Runs each of the tests above once per SDK and ends the test name with Meta or Pico.
INSTANTIATE_TEST_SUITE_P(BothSdks, MountHeadsetTest, ::testing::Values(kMeta, kPico),
                         [](const auto& info) { return std::string(info.param.name); });

class MountHeadsetWithoutDisplayTest : public ::testing::Test, public MountHeadsetFixture {};

TEST_F(MountHeadsetWithoutDisplayTest, WithoutADisplayServiceOnResumesWithoutRecentring) {
    // Replaces the fixture's service with none for this test. The fixture's own counter is read at
    // the end to show that no request reached it by another way.
    meta::ScopedDisplayService none(nullptr);
    meta::HeadsetEvents::RaiseUnmounted();
    meta::HeadsetEvents::RaiseMounted();
    EXPECT_FLOAT_EQ(engine().timeScale(), 1.0f);
    EXPECT_EQ(display.RecenterRequests(), 0);
}

}  // namespace
}  // namespace obl
