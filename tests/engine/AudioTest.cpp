/*
 * Checks clips as plain sample buffers, then a source component that plays them inside a test
 * engine. The clip tests write and read samples at an offset and count the errors logged for
 * refused calls. The source tests put a clip on a speaker object, start it, let the engine run for
 * a stretch of time and then look at isPlaying() and time(). Clip lengths and run times are chosen
 * so that each check falls clearly before or after the end of a sound.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/AudioClip.h"
#include "engine/AudioSource.h"
#include "engine/LogCapture.h"
#include "tests/support/EngineFixture.h"

namespace obl {
namespace {

// Mono clip holding one repeated value. The frame count is seconds times frequency, cut to a whole
// number: 0.25 s at 48000 gives 12000 samples.
std::shared_ptr<AudioClip> ConstantClip(float seconds, int frequency = 48000, float value = 0.5f) {
    const int n = static_cast<int>(seconds * static_cast<float>(frequency));
    auto clip = AudioClip::Create("Constant", n, 1, frequency, false);
    std::vector<float> data(static_cast<std::size_t>(n), value);
    clip->SetData(data, 0);
    return clip;
}

TEST(AudioClipTest, DataRoundTripsAtAnOffset) {
    auto clip = AudioClip::Create("Stereo", 4, 2, 44100, false);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->name(), "Stereo");
    EXPECT_EQ(clip->channels(), 2);
    EXPECT_EQ(clip->samples(), 4);
    EXPECT_FLOAT_EQ(clip->length(), 4.0f / 44100.0f);

    // Offsets count frames, not floats: in stereo, offset 2 starts at float 4, and the read at
    // offset 3 below starts at float 6.
    const std::vector<float> in{0.1f, -0.1f, 0.2f, -0.2f};
    ASSERT_TRUE(clip->SetData(in, 2));
    // Filled with 9 so that the zeros expected below must come from the clip's unwritten frames.
    std::vector<float> all(8, 9.0f);
    ASSERT_TRUE(clip->GetData(all, 0));
    EXPECT_EQ(all, (std::vector<float>{0, 0, 0, 0, 0.1f, -0.1f, 0.2f, -0.2f}));
    std::vector<float> tail(2);
    ASSERT_TRUE(clip->GetData(tail, 3));
    EXPECT_EQ(tail, (std::vector<float>{0.2f, -0.2f}));
}

TEST(AudioClipTest, DataThatDoesNotFitIsRefusedAndChangesNothing) {
    struct Case {
        const char* name;
        std::size_t count;
        int offset;
    };
    // The clip has 4 stereo frames, 8 floats. In the last case 4 floats are 2 frames, and starting
    // at frame 3 they would need a fifth.
    const Case cases[] = {
        {"negative offset", 2, -1},
        {"offset past the end", 2, 5},
        {"half a frame", 3, 0},
        {"runs past the end", 4, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        auto clip = AudioClip::Create("Clip", 4, 2, 44100, false);
        const std::vector<float> in(c.count, 1.0f);
        EXPECT_FALSE(clip->SetData(in, c.offset));
        std::vector<float> out(c.count, 7.0f);
        EXPECT_FALSE(clip->GetData(out, c.offset));
        EXPECT_EQ(out, std::vector<float>(c.count, 7.0f));
        std::vector<float> all(8, 1.0f);
        ASSERT_TRUE(clip->GetData(all, 0));
        EXPECT_EQ(all, std::vector<float>(8, 0.0f));
        // One error for the refused write and one for the refused read; the full read in between
        // logs none.
        EXPECT_EQ(log.Count(LogLevel::Error, "does not fit"), 2);
    }
}

TEST(AudioClipTest, CreateRefusesEmptyOrShapelessClips) {
    // Each call has one zero, in turn the sample count, the channel count and the frequency.
    LogCapture log;
    EXPECT_FALSE(AudioClip::Create("a", 0, 1, 44100, false));
    EXPECT_FALSE(AudioClip::Create("b", 10, 0, 44100, false));
    EXPECT_FALSE(AudioClip::Create("c", 10, 1, 0, false));
    EXPECT_EQ(log.Count(LogLevel::Error, "must be positive"), 3);
    // The ping the download display generates.
    auto ping = AudioClip::Create("DownloadPing", 3528, 1, 44100, false);
    ASSERT_TRUE(ping);
    EXPECT_FALSE(ping->stream());
}

class AudioSourceTest : public test::EngineTest {
protected:
    AudioSource& MakeSource() {
        auto& source = engine().CreateObject("Speaker").AddComponent<AudioSource>();
        Step();  // Start runs; the source updates from now on
        return source;
    }
};

TEST_F(AudioSourceTest, PlayEndsAfterTheClipLengthInRealTimeEvenWhenPaused) {
    AudioSource& source = MakeSource();
    source.clip = ConstantClip(1.0f);
    // With the time scale at 0, scaled time stands still, so playback that followed it would never
    // reach the end. 0.5 s plus 0.51 s runs just past the 1 s clip, and time() then goes back to
    // 0.
    engine().SetTimeScale(0.0f);
    source.Play();
    EXPECT_TRUE(source.isPlaying());
    RunFor(0.5);
    EXPECT_TRUE(source.isPlaying());
    EXPECT_NEAR(source.time(), 0.5f, 0.02f);
    RunFor(0.51);
    EXPECT_FALSE(source.isPlaying());
    EXPECT_FLOAT_EQ(source.time(), 0.0f);
}

TEST_F(AudioSourceTest, LoopingClipPlaysOn) {
    AudioSource& source = MakeSource();
    source.clip = ConstantClip(0.25f);
    source.loop = true;
    source.Play();
    // Four rounds of the 0.25 s clip; time() counts within the round and not since Play.
    RunFor(1.0);
    EXPECT_TRUE(source.isPlaying());
    EXPECT_LT(source.time(), 0.25f);
    // Clearing loop during playback lets the current round finish. 0.3 s is longer than a whole
    // round, so the clip ends wherever the round stood.
    source.loop = false;
    RunFor(0.3);
    EXPECT_FALSE(source.isPlaying());
}

TEST_F(AudioSourceTest, OneShotPlaysOnTopWithoutStoppingTheClip) {
    AudioSource& source = MakeSource();
    source.clip = ConstantClip(2.0f);
    source.Play();
    RunFor(0.5);
    source.PlayOneShot(ConstantClip(0.2f));
    RunFor(0.3);  // the one-shot is over, the clip goes on where it was
    EXPECT_TRUE(source.isPlaying());
    EXPECT_NEAR(source.time(), 0.8f, 0.02f);

    // A one-shot alone keeps the source playing, and Play does not cut it.
    source.Stop();
    source.PlayOneShot(ConstantClip(0.5f));
    EXPECT_TRUE(source.isPlaying());
    EXPECT_FLOAT_EQ(source.time(), 0.0f);
    // The 0.1 s clip is over by the first check, so only the one-shot can keep the source playing.
    // After 0.3 s + 0.25 s = 0.55 s that has ended too.
    source.clip = ConstantClip(0.1f);
    source.Play();
    RunFor(0.3);
    EXPECT_TRUE(source.isPlaying());  // the one-shot's 0.5 s are not over
    RunFor(0.25);
    EXPECT_FALSE(source.isPlaying());
}

TEST_F(AudioSourceTest, StopEndsClipAndOneShots) {
    AudioSource& source = MakeSource();
    source.clip = ConstantClip(2.0f);
    source.Play();
    source.PlayOneShot(ConstantClip(2.0f));
    source.Stop();
    EXPECT_FALSE(source.isPlaying());
}

TEST_F(AudioSourceTest, DisabledSourceDoesNotPlayAndDisablingStopsIt) {
    LogCapture log;
    AudioSource& source = MakeSource();
    source.clip = ConstantClip(2.0f);
    source.Play();
    source.SetEnabled(false);
    EXPECT_FALSE(source.isPlaying());
    source.Play();
    EXPECT_FALSE(source.isPlaying());
    // Only the Play on the disabled source warns; disabling during playback stops the sound
    // without this message.
    EXPECT_EQ(log.Count(LogLevel::Warning, "not active and enabled"), 1);
}

TEST_F(AudioSourceTest, PlayOnAwakePlaysWhenEnabled) {
    auto& source = engine().CreateObject("Speaker").AddComponent<AudioSource>();
    EXPECT_FALSE(source.isPlaying());  // off by default
    // The flag is set while the source is off, so that the enabling below is the first to see it.
    // Playback starts within SetEnabled, with no engine step needed.
    source.SetEnabled(false);
    source.clip = ConstantClip(1.0f);
    source.playOnAwake = true;
    source.SetEnabled(true);
    EXPECT_TRUE(source.isPlaying());
}

}  // namespace
}  // namespace obl
