// A video's sound through the mix: routed by the player's audio output mode,
// with the target source's volume, pumped by the real mixer block by block.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "engine/AudioMixer.h"
#include "engine/AudioSource.h"
#include "engine/SceneObject.h"
#include "engine/ScriptedVideoBackend.h"
#include "engine/VideoPlayer.h"
#include "tests/support/EngineFixture.h"

namespace obl {
namespace {

// Keeps the newest block alone, each write replacing the one before. The samples are copied
// because a span does not own the memory it shows.
class LastBlockSink final : public AudioSink {
public:
    void Write(std::span<const float> block, int, int) override { last.assign(block.begin(), block.end()); }
    std::vector<float> last;
};

// One row of the routing table. The name becomes part of the test's name, so it must be unique and
// made of letters, digits or underscores.
struct Routing {
    const char* name;
    VideoAudioOutputMode mode;
    bool withTarget;
    float volume;
    float expectedLeft;  // the video's frame is (0.5, 0.25)
};

// Shared by the parameterised test and the plain ones. The plain tests must not call GetParam,
// since they have no parameter.
class VideoSoundTest : public test::EngineTest, public ::testing::WithParamInterface<Routing> {
protected:
    void SetUp() override {
        _library = std::make_shared<ScriptedVideoBackend::Library>();
        // The clip's 5 s outlast the longest test here, about 1.2 s, so silence is never just the
        // end of the video.
        _library->clips["/videos/ton.mp4"] = {.length = 5.0, .sound = std::array<float, 2>{0.5f, 0.25f}};
        VideoPlayer::SetDefaultBackendFactory(ScriptedVideoBackend::Factory(_library));
        auto sink = std::make_unique<LastBlockSink>();
        // The mixer takes ownership of the sink, so the raw pointer is fetched before the move and
        // is valid while the mixer lives.
        _sink = sink.get();
        _mixer = std::make_unique<AudioMixer>(std::move(sink));
    }
    void TearDown() override {
        // Destroys the sink as well; _sink must not be used after this.
        _mixer.reset();
        VideoPlayer::SetDefaultBackendFactory({});
    }

    // Puts source and player on one object but does not link them: a test that wants the source as
    // target has to call SetTargetAudioSource itself.
    VideoPlayer& MakePlayer(VideoAudioOutputMode mode) {
        SceneObject& object = engine().CreateObject("Video");
        _source = &object.AddComponent<AudioSource>();
        auto& player = object.AddComponent<VideoPlayer>();
        player.playOnAwake = false;
        player.source = VideoSource::Url;
        player.url = "file:///videos/ton.mp4";
        player.audioOutputMode = mode;
        return player;
    }

    // A video heard through the source on its object, past the first wait.
    VideoPlayer& PlayingThroughTheSource() {
        VideoPlayer& player = MakePlayer(VideoAudioOutputMode::AudioSource);
        player.SetTargetAudioSource(0, _source);
        player.Play();
        PlayFor(20);
        return player;
    }

    // Frames and blocks side by side, 10 ms each, as host and audio thread go.
    void PlayFor(int blocks) {
        for (int i = 0; i < blocks; ++i) {
            // The engine steps before the mixer renders, so a block can already use the sound that
            // this frame delivered. Both run on the test's thread, which keeps the order fixed.
            Step(0.01);
            _mixer->RenderBlock();
        }
    }

    std::shared_ptr<ScriptedVideoBackend::Library> _library;
    LastBlockSink* _sink = nullptr;
    std::unique_ptr<AudioMixer> _mixer;
    AudioSource* _source = nullptr;
};

TEST_P(VideoSoundTest, ReachesTheMixAsTheModeSays) {
    const Routing& r = GetParam();
    VideoPlayer& player = MakePlayer(r.mode);
    if (r.withTarget) {
        player.SetTargetAudioSource(0, _source);
    }
    _source->volume = r.volume;
    player.Play();
    PlayFor(20);
    // 960 samples are 480 stereo frames, 10 ms at 48 kHz. Left and right alternate, so index 0 is
    // the first left sample and 959 the last right one, half as loud as the left.
    ASSERT_EQ(_sink->last.size(), 960u);
    EXPECT_FLOAT_EQ(_sink->last[0], r.expectedLeft);
    EXPECT_FLOAT_EQ(_sink->last[959], r.expectedLeft / 2.0f);
}

// The rows are chosen so that a single cause explains the result. Direct runs with volume 0 and no
// target and is still heard at 0.5, so it bypasses the source; None has a target at full volume
// and is silent all the same.
INSTANTIATE_TEST_SUITE_P(
    Modes, VideoSoundTest,
    ::testing::Values(Routing{"ThroughTheSource", VideoAudioOutputMode::AudioSource, true, 1.0f, 0.5f},
                      Routing{"AtTheSourcesVolume", VideoAudioOutputMode::AudioSource, true, 0.5f, 0.25f},
                      Routing{"MutedByVolumeZero", VideoAudioOutputMode::AudioSource, true, 0.0f, 0.0f},
                      Routing{"NowhereWithoutATarget", VideoAudioOutputMode::AudioSource, false, 1.0f, 0.0f},
                      Routing{"DirectPastTheSource", VideoAudioOutputMode::Direct, false, 0.0f, 0.5f},
                      Routing{"NoneIsSilent", VideoAudioOutputMode::None, true, 1.0f, 0.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VideoSoundTest, MutingAPlayingVideoSilencesItAndUnmutingBringsItBack) {
    PlayingThroughTheSource();
    EXPECT_FLOAT_EQ(_sink->last[0], 0.5f);
    _source->volume = 0.0f;
    PlayFor(1);
    EXPECT_FLOAT_EQ(_sink->last[0], 0.0f);
    // Muted sound is still consumed: nothing piles up to play late.
    PlayFor(100);
    // 100 muted blocks take in about 48000 frames. A queue below 4800, a tenth of a second, shows
    // that they were drained and not kept.
    EXPECT_LT(_source->stream().queuedFrames(), 4800u);
    _source->volume = 1.0f;
    PlayFor(1);
    EXPECT_FLOAT_EQ(_sink->last[0], 0.5f);
}

TEST_F(VideoSoundTest, APausedVideoFallsSilentWithoutStallingTheMix) {
    VideoPlayer& player = PlayingThroughTheSource();
    player.Pause();
    // Ten blocks give the sound queued before the pause time to run out. After that the mixer
    // still delivers blocks, filled with silence, and the stream counts the shortage as underruns.
    PlayFor(10);
    EXPECT_FLOAT_EQ(_sink->last[0], 0.0f);
    EXPECT_GE(_source->stream().underruns(), 1u);
    player.Play();
    PlayFor(10);
    EXPECT_FLOAT_EQ(_sink->last[0], 0.5f);
}

TEST_F(VideoSoundTest, ADisabledTargetDropsWhatWasQueued) {
    PlayingThroughTheSource();
    _source->SetEnabled(false);
    // Checked before another block is rendered, so the queue was emptied by the disabling itself
    // and not by the mixer.
    EXPECT_EQ(_source->stream().queuedFrames(), 0u);
    PlayFor(3);
    EXPECT_FLOAT_EQ(_sink->last[0], 0.0f);
    // The video has played on for three more frames, yet a disabled source takes in no new sound
    // that would be heard late once it is enabled again.
    EXPECT_EQ(_source->stream().queuedFrames(), 0u);
}

}  // namespace
}  // namespace obl
