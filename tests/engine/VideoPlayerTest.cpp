/*
 * Drives a video player against a scripted backend, so that preparation, playback, looping, errors
 * and audio targets are checked on engine time without decoding a real file. SetUp fills a library
 * of described clips and installs a default backend factory that reads it. MakePlayer builds a
 * player on a listener, the test then advances the engine, and the state and the recorded events
 * are compared. The main clip needs 0.5 s to prepare and lasts 2 s at 25 frames per second, which
 * most expected numbers come from.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/AudioSource.h"
#include "engine/LogCapture.h"
#include "engine/ScriptedVideoBackend.h"
#include "engine/VideoPlayer.h"
#include "tests/support/EngineFixture.h"

namespace obl {
namespace {

// Listens the way the experiences do: member handlers, removed by pair.
struct Listener {
    int prepared = 0;
    int ends = 0;
    std::vector<std::string> errors;
    void OnPrepared(VideoPlayer*) { ++prepared; }
    void OnEnd(VideoPlayer*) { ++ends; }
    void OnError(VideoPlayer*, const std::string& message) { errors.push_back(message); }
};

class VideoPlayerTest : public test::EngineTest {
protected:
    void SetUp() override {
        _library = std::make_shared<ScriptedVideoBackend::Library>();
        _library->clips["/videos/a.mp4"] = {.length = 2.0, .frameRate = 25.0, .prepareSeconds = 0.5};
        // The factory shares the library by pointer, so a test can still add clips after SetUp, as
        // the error test does.
        VideoPlayer::SetDefaultBackendFactory(ScriptedVideoBackend::Factory(_library));
    }
    // The factory is static and would outlive the test, so it is cleared for whichever test runs
    // next.
    void TearDown() override { VideoPlayer::SetDefaultBackendFactory({}); }

    // Subscribes all three handlers before the first Step, so no event can slip by. Autoplay is
    // off by then, which leaves the start of preparation to the test.
    VideoPlayer& MakePlayer(std::string url = "file:///videos/a.mp4") {
        auto& player = engine().CreateObject("Player").AddComponent<VideoPlayer>();
        player.playOnAwake = false;
        player.source = VideoSource::Url;
        player.url = std::move(url);
        player.prepareCompleted.Subscribe(&_listener, &Listener::OnPrepared);
        player.loopPointReached.Subscribe(&_listener, &Listener::OnEnd);
        player.errorReceived.Subscribe(&_listener, &Listener::OnError);
        Step();
        return player;
    }

    std::shared_ptr<ScriptedVideoBackend::Library> _library;
    Listener _listener;
};

TEST_F(VideoPlayerTest, PrepareCompletesAfterTheDelayAndReportsTheVideo) {
    VideoPlayer& player = MakePlayer();
    EXPECT_EQ(player.frame(), -1);
    EXPECT_EQ(player.frameCount(), 0u);
    player.Prepare();
    // 0.4 s is short of the 0.5 s preparation; the further 0.2 s passes it.
    RunFor(0.4);
    EXPECT_FALSE(player.isPrepared());
    RunFor(0.2);
    EXPECT_TRUE(player.isPrepared());
    EXPECT_EQ(_listener.prepared, 1);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.frameCount(), 50u);
    EXPECT_FLOAT_EQ(player.frameRate(), 25.0f);
    EXPECT_DOUBLE_EQ(player.length(), 2.0);
    EXPECT_EQ(player.audioTrackCount(), 1);
    player.Prepare();  // already prepared: no second event
    RunFor(0.2);
    EXPECT_EQ(_listener.prepared, 1);
}

TEST_F(VideoPlayerTest, PlayPreparesFirstAndRunsInRealTimeAtTimeScaleZero) {
    VideoPlayer& player = MakePlayer();
    engine().SetTimeScale(0.0f);
    player.Play();
    EXPECT_FALSE(player.isPlaying());  // not before it is prepared
    RunFor(0.5);
    EXPECT_TRUE(player.isPlaying());
    RunFor(1.0);
    EXPECT_NEAR(player.time(), 1.0, 0.02);
    // The frame is the time times the rate, cut down to a whole number: 0.99 s gives 24.75 and so
    // frame 24.
    EXPECT_EQ(player.frame(), static_cast<std::int64_t>(player.time() * 25.0));

    // Up to here the player ran on despite time scale 0. On internal time it follows the scaled
    // clock, so the position must stay exactly where it was.
    player.timeReference = VideoTimeReference::InternalTime;
    const double before = player.time();
    RunFor(0.5);
    EXPECT_DOUBLE_EQ(player.time(), before);
}

TEST_F(VideoPlayerTest, PlaybackSpeedAndPauseAndSeek) {
    VideoPlayer& player = MakePlayer();
    player.SetTime(0.5);  // before preparation: applied when prepared
    player.Play();
    RunFor(0.5);
    // The half second is used up by preparing, so the position is still the one asked for. The
    // tight tolerance would catch a seek that was dropped or playback that began early.
    EXPECT_NEAR(player.time(), 0.5, 1e-6);
    player.playbackSpeed = 2.0f;
    // 0.25 s at double speed adds 0.5 s to the starting 0.5 s.
    RunFor(0.25);
    EXPECT_NEAR(player.time(), 1.0, 0.02);
    player.Pause();
    RunFor(0.5);
    EXPECT_NEAR(player.time(), 1.0, 0.02);
    EXPECT_FALSE(player.isPlaying());
    player.SetTime(0.1);
    EXPECT_NEAR(player.time(), 0.1, 1e-6);
    player.Stop();
    EXPECT_FALSE(player.isPrepared());
    // Stop discards the preparation as well as the position, unlike Pause, which kept the time at
    // 1.0.
    EXPECT_DOUBLE_EQ(player.time(), 0.0);
}

TEST_F(VideoPlayerTest, EndRaisesLoopPointOnceAndStops) {
    VideoPlayer& player = MakePlayer();
    player.Play();
    // Preparation plus 2.5 s runs half a second past the end, which would show a second end event
    // if one were raised. The player stays prepared and rests on its last frame, 49.
    RunFor(0.5 + 2.5);
    EXPECT_EQ(_listener.ends, 1);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_TRUE(player.isPrepared());
    EXPECT_EQ(player.frame(), 49);
}

TEST_F(VideoPlayerTest, LoopingRaisesLoopPointAtEachWrap) {
    VideoPlayer& player = MakePlayer();
    player.isLooping = true;
    player.Play();
    // Five seconds of a 2 s clip wrap at 2 s and 4 s, hence two events, and leave the position at
    // 1 s.
    RunFor(0.5 + 5.0);
    EXPECT_EQ(_listener.ends, 2);
    EXPECT_TRUE(player.isPlaying());
    EXPECT_NEAR(player.time(), 1.0, 0.05);
}

// Covers failures at different stages: a file that is not in the library, one that fails on
// opening, one that breaks off at 1 s while playing, and an empty URL. Each must give exactly one
// error and leave the player neither prepared nor playing.
TEST_F(VideoPlayerTest, ErrorsReachTheErrorEvent) {
    _library->clips["/videos/broken.mp4"] = {.openError = std::string("Invalid data found when processing input")};
    _library->clips["/videos/cut.mp4"] = {.length = 5.0, .failAtTime = 1.0, .errorMessage = "Truncated file"};
    struct Case {
        const char* url;
        const char* message;
    };
    const Case cases[] = {
        {"file:///videos/missing.mp4", "Cannot open /videos/missing.mp4: no such file"},
        {"/videos/broken.mp4", "Invalid data found when processing input"},
        {"file:///videos/cut.mp4", "Truncated file"},
        {"", "The video player has no URL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // Assigning in place clears the counts but keeps the listener's address, which the
        // handlers are bound to.
        _listener = {};
        VideoPlayer& player = MakePlayer(c.url);
        player.Play();
        // Long enough for the clip that fails at 1 s to get there.
        RunFor(2.0);
        ASSERT_EQ(_listener.errors.size(), 1u);
        EXPECT_EQ(_listener.errors[0], c.message);
        EXPECT_FALSE(player.isPrepared());
        EXPECT_FALSE(player.isPlaying());
        engine().Destroy(player.gameObject());
    }
}

TEST_F(VideoPlayerTest, UnheardErrorIsLoggedAndUnsubscribedHandlersStayQuiet) {
    LogCapture log;
    VideoPlayer& player = MakePlayer("/videos/missing.mp4");
    // Removal needs the same object and method pair that was subscribed. With no handler left, the
    // error goes to the log with the object's name in front.
    EXPECT_TRUE(player.errorReceived.Unsubscribe(&_listener, &Listener::OnError));
    player.Prepare();
    Step();
    EXPECT_TRUE(_listener.errors.empty());
    EXPECT_TRUE(log.Has(LogLevel::Error, "VideoPlayer 'Player': Cannot open /videos/missing.mp4: no such file"));
}

TEST_F(VideoPlayerTest, WithoutABackendPrepareFails) {
    // Takes away the factory that SetUp installed, before the player is made.
    VideoPlayer::SetDefaultBackendFactory({});
    VideoPlayer& player = MakePlayer();
    player.Prepare();
    Step();
    EXPECT_EQ(_listener.errors, std::vector<std::string>{"No video backend is installed"});
}

TEST_F(VideoPlayerTest, PlayOnAwakeStartsWhenEnabledAndDisablingStops) {
    auto& player = engine().CreateObject("Player").AddComponent<VideoPlayer>();
    // The component is enabled as soon as it is added, before it has a URL. Disabling it first
    // lets source and URL be set, so that enabling starts the right video.
    player.SetEnabled(false);
    player.source = VideoSource::Url;
    player.url = "/videos/a.mp4";
    player.SetEnabled(true);  // playOnAwake is on by default
    RunFor(0.6);
    EXPECT_TRUE(player.isPlaying());
    player.SetEnabled(false);
    EXPECT_FALSE(player.isPlaying());
    // Disabling drops the preparation too, so the player would have to prepare again.
    EXPECT_FALSE(player.isPrepared());
}

TEST_F(VideoPlayerTest, TargetAudioSourceIsAWeakReference) {
    VideoPlayer& player = MakePlayer();
    auto& speaker = engine().CreateObject("Speaker").AddComponent<AudioSource>();
    player.audioOutputMode = VideoAudioOutputMode::AudioSource;
    player.SetTargetAudioSource(0, &speaker);
    EXPECT_EQ(player.GetTargetAudioSource(0), &speaker);
    EXPECT_EQ(player.GetTargetAudioSource(1), nullptr);
    engine().Destroy(speaker.gameObject());
    // The target is looked up after a frame has passed since Destroy. It must then read as null
    // rather than point at the destroyed source.
    Step();
    EXPECT_EQ(player.GetTargetAudioSource(0), nullptr);
}

}  // namespace
}  // namespace obl
