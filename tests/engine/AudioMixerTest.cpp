/*
 * Drives AudioMixer block by block and checks what arrives at the sink. Sound goes from the
 * sources through the filters on their own objects into the sum, then through the filters on the
 * listener's object and the limiter to the sink. Most tests call RenderBlock on the test's own
 * thread, which makes every sample predictable. Two tests start the real audio thread instead;
 * RenderBlock refuses to work while it runs, so they poll counters and stop the thread before they
 * end. The recording sink and filter lock their state for that reason.
 */
#include <gtest/gtest.h>

#include <pthread.h>
#include <limits>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/AudioClip.h"
#include "engine/AudioListener.h"
#include "engine/AudioMixer.h"
#include "engine/AudioSource.h"
#include "engine/LogCapture.h"
#include "engine/NullAudioSink.h"
#include "tests/support/EngineFixture.h"

namespace obl {
namespace {

// Keeps every block the mixer hands over; thread-safe so the real audio
// thread may write while the test reads.
class RecordingSink final : public AudioSink {
public:
    void Write(std::span<const float> block, int channels, int sampleRate) override {
        std::lock_guard lock(_mutex);
        // The span belongs to the caller, so its samples are copied. Assigning replaces the
        // previous content: Last returns the newest block and no history.
        _last.assign(block.begin(), block.end());
        _channels = channels;
        _rate = sampleRate;
        ++_blocks;
    }
    // Returns a copy made under the lock, so a later Write cannot change the samples while a test
    // looks at them.
    std::vector<float> Last() const {
        std::lock_guard lock(_mutex);
        return _last;
    }
    int channels() const {
        std::lock_guard lock(_mutex);
        return _channels;
    }

private:
    mutable std::mutex _mutex;
    std::vector<float> _last;
    int _channels = 0;
    int _rate = 0;
    int _blocks = 0;
};

// A filter that records where and how it was called and doubles the signal.
class ProbeFilter final : public Component {
public:
    // Marks the component as one whose OnAudioFilterRead is to be called with sound.
    bool IsAudioFilter() const override { return true; }
    void OnAudioFilterRead(std::span<float> data, int channels) override {
        // Linux limits thread names to 16 bytes with the terminator. The zeroed array stays a
        // valid empty string if the name cannot be read.
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        std::lock_guard lock(_mutex);
        _thread = std::this_thread::get_id();
        _threadName = name;
        _channels = channels;
        _samples = data.size();
        // Taken before the loop below doubles the buffer, so first() tells what earlier stages
        // delivered and not this filter's own result.
        _first = data.empty() ? 0.0f : data[0];
        ++_calls;
        for (float& s : data) {
            s *= 2.0f;
        }
    }
    int calls() const {
        std::lock_guard lock(_mutex);
        return _calls;
    }
    int channels() const {
        std::lock_guard lock(_mutex);
        return _channels;
    }
    std::size_t samples() const {
        std::lock_guard lock(_mutex);
        return _samples;
    }
    /// The first sample of the last buffer, as it came in.
    float first() const {
        std::lock_guard lock(_mutex);
        return _first;
    }
    std::thread::id thread() const {
        std::lock_guard lock(_mutex);
        return _thread;
    }
    std::string threadName() const {
        std::lock_guard lock(_mutex);
        return _threadName;
    }

private:
    mutable std::mutex _mutex;
    std::thread::id _thread;
    std::string _threadName;
    int _channels = 0;
    std::size_t _samples = 0;
    float _first = 0.0f;
    int _calls = 0;
};

class ThrowingFilter final : public Component {
public:
    bool IsAudioFilter() const override { return true; }
    // Throws on every call, so a single log line over several blocks has to come from the mixer.
    void OnAudioFilterRead(std::span<float>, int) override { throw std::runtime_error("broken"); }
};

// A mono clip with the same value in every frame, so each expected output is plain arithmetic on
// volumes and does not depend on the playback position.
std::shared_ptr<AudioClip> Constant(int frames, int frequency, float value) {
    auto clip = AudioClip::Create("Constant", frames, 1, frequency, false);
    std::vector<float> data(static_cast<std::size_t>(frames), value);
    clip->SetData(data, 0);
    return clip;
}

// Waits for the audio thread, with a generous bound so a hang fails the test.
template <class F>
bool WaitFor(F done) {
    // The steady clock is not affected by changes of the system time. The condition is polled
    // every 200 microseconds and the wait gives up after 20 s.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

class AudioMixerTest : public test::EngineTest {
protected:
    AudioMixer& MakeMixer(AudioMixer::Settings settings = {}) {
        auto sink = std::make_unique<RecordingSink>();
        // The raw pointer is taken before ownership moves into the mixer, and it is valid only as
        // long as that mixer lives.
        _sink = sink.get();
        _mixer = std::make_unique<AudioMixer>(std::move(sink), settings);
        return *_mixer;
    }
    AudioSource& MakeSource() { return engine().CreateObject("Speaker").AddComponent<AudioSource>(); }
    /// A filter on the listener's object, which takes the whole mix.
    ProbeFilter& MixFilter() {
        SceneObject& ear = engine().CreateObject("Ear");
        ear.AddComponent<AudioListener>();
        return ear.AddComponent<ProbeFilter>();
    }

    RecordingSink* _sink = nullptr;
    // Members of this class are destroyed before the base fixture, so the mixer is gone before the
    // engine and its sources are.
    std::unique_ptr<AudioMixer> _mixer;
};

TEST_F(AudioMixerTest, MixesClipAndOneShotWithVolumesIntoStereo) {
    AudioMixer& mixer = MakeMixer();
    AudioSource& source = MakeSource();
    source.clip = Constant(48000, 48000, 0.5f);
    source.volume = 0.5f;
    source.Play();
    ASSERT_TRUE(mixer.RenderBlock());
    auto block = _sink->Last();
    // 480 frames of two channels make 960 samples, left and right in turn.
    ASSERT_EQ(block.size(), 960u);
    EXPECT_FLOAT_EQ(block[0], 0.25f);
    EXPECT_FLOAT_EQ(block[1], 0.25f);

    source.PlayOneShot(Constant(48000, 48000, 0.4f), 0.5f);
    mixer.RenderBlock();
    block = _sink->Last();
    // The clip gives 0.5 × 0.5 = 0.25. The one-shot is scaled by its own 0.5 and by the source's
    // volume as well: 0.4 × 0.5 × 0.5 = 0.1. Samples 100 and 101 are the two sides of frame 50.
    EXPECT_FLOAT_EQ(block[100], 0.25f + 0.1f);
    EXPECT_FLOAT_EQ(block[101], 0.25f + 0.1f);
}

TEST_F(AudioMixerTest, ASourceOfNonFiniteSamplesIsSilenceAndTheOthersStayHeard) {
    AudioMixer& mixer = MakeMixer();
    MakeSource().PlayOneShot(Constant(48000, 48000, std::numeric_limits<float>::quiet_NaN()));
    MakeSource().PlayOneShot(Constant(48000, 48000, std::numeric_limits<float>::infinity()));
    AudioSource& video = MakeSource();
    video.clip = Constant(48000, 48000, 0.25f);
    video.Play();
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(mixer.RenderBlock());
        for (const float sample : _sink->Last()) {
            // One NaN added to the sum would spoil the whole block, so bad samples must be dropped
            // per source before mixing. Exact equality shows that the two bad sources add nothing
            // at all.
            ASSERT_EQ(sample, 0.25f) << "block " << i;
        }
    }
}

TEST_F(AudioMixerTest, PlaybackAdvancesWithTheMixerNotWithFrames) {
    AudioMixer& mixer = MakeMixer();
    AudioSource& source = MakeSource();
    // 480 frames at 24 kHz last 960 output frames: two blocks.
    source.clip = Constant(480, 24000, 1.0f);
    source.Play();
    RunFor(1.0);  // frames alone move nothing while a mixer exists
    EXPECT_TRUE(source.isPlaying());
    EXPECT_FLOAT_EQ(source.time(), 0.0f);
    mixer.RenderBlock();
    EXPECT_TRUE(source.isPlaying());
    // One block is 480 frames at 48 kHz, or 10 ms, in which 240 of the clip's 480 frames are used
    // up. The second block reaches the end, and the third is silent.
    EXPECT_NEAR(source.time(), 0.01f, 1e-5f);
    mixer.RenderBlock();
    EXPECT_FALSE(source.isPlaying());
    mixer.RenderBlock();
    EXPECT_FLOAT_EQ(_sink->Last()[0], 0.0f);
}

TEST_F(AudioMixerTest, ListenerFiltersRunOverTheMixWithTheOutputChannelCount) {
    // Six channels and an unusual block size make sure that the filter gets the configured layout:
    // 256 frames times 6 give 1536 samples.
    AudioMixer& mixer = MakeMixer({.sampleRate = 48000, .channels = 6, .blockFrames = 256});
    AudioSource& source = MakeSource();
    source.clip = Constant(48000, 48000, 0.25f);
    source.Play();
    auto& filter = MixFilter();
    mixer.RenderBlock();
    EXPECT_EQ(filter.calls(), 1);
    EXPECT_EQ(filter.channels(), 6);
    EXPECT_EQ(filter.samples(), 256u * 6u);
    const auto block = _sink->Last();
    EXPECT_EQ(_sink->channels(), 6);
    EXPECT_FLOAT_EQ(block[0], 0.5f);  // doubled by the filter
    EXPECT_FLOAT_EQ(block[1], 0.5f);
    EXPECT_FLOAT_EQ(block[2], 0.0f);  // sources fill the first two channels only

    filter.SetEnabled(false);
    mixer.RenderBlock();
    EXPECT_EQ(filter.calls(), 1);
    EXPECT_FLOAT_EQ(_sink->Last()[0], 0.25f);
    filter.SetEnabled(true);
    // Destruction is completed by the step that follows. The filter reference dangles from then
    // on, so only the sink is read afterwards.
    engine().Destroy(filter.gameObject());
    Step();
    mixer.RenderBlock();  // a destroyed filter is never called again
    EXPECT_FLOAT_EQ(_sink->Last()[0], 0.25f);
}

// A filter on a source's object (the fold on the video's object) changes
// that source's sound and no other's; one on the listener's object gets the
// whole mix, after the objects' own filters.
TEST(AudioFilterTest, AFilterTakesTheSoundOfItsOwnObjectsSourcesAndTheListenersTakesTheMix) {
    struct Case {
        const char* name;
        bool listenerFilter;
        float out;
    };
    // The filter doubles only its own source: 0.05 × 2 + 0.1 = 0.2. With a second one on the
    // listener the whole sum is doubled to 0.4.
    for (const Case& c : {Case{"own object only", false, 0.1f + 0.05f * 2.0f},
                          Case{"and the listener", true, (0.1f + 0.05f * 2.0f) * 2.0f}}) {
        SCOPED_TRACE(c.name);
        // A new engine for each case keeps the first case's sources out of the second mix. It is
        // declared before the mixer and so outlives it.
        test::EngineHarness fresh;
        auto sink = std::make_unique<RecordingSink>();
        RecordingSink& out = *sink;
        AudioMixer mixer(std::move(sink));
        SceneObject& video = fresh.engine().CreateObject("Video");
        auto& own = video.AddComponent<AudioSource>();
        own.clip = Constant(48000, 48000, 0.05f);
        own.Play();
        auto& fold = video.AddComponent<ProbeFilter>();
        auto& ping = fresh.engine().CreateObject("Ping").AddComponent<AudioSource>();
        ping.clip = Constant(48000, 48000, 0.1f);
        ping.Play();
        ProbeFilter* whole = nullptr;
        if (c.listenerFilter) {
            SceneObject& ear = fresh.engine().CreateObject("Ear");
            ear.AddComponent<AudioListener>();
            whole = &ear.AddComponent<ProbeFilter>();
        }
        // A filter with neither sources nor a listener on its object hears nothing.
        auto& lonely = fresh.engine().CreateObject("Alone").AddComponent<ProbeFilter>();
        mixer.RenderBlock();
        // Reading 0.05 here, and not 0.15, shows that the other object's sound never passes
        // through this filter.
        EXPECT_FLOAT_EQ(fold.first(), 0.05f);
        EXPECT_EQ(lonely.calls(), 0);
        if (whole) {
            EXPECT_FLOAT_EQ(whole->first(), 0.1f + 0.05f * 2.0f);
        }
        const auto block = out.Last();
        EXPECT_FLOAT_EQ(block[0], c.out);
        EXPECT_FLOAT_EQ(block[1], c.out);
    }
}

// Three full-scale clips at once: the mix reaches 3.0 before the limiter,
// and nothing of it leaves full scale.
TEST_F(AudioMixerTest, TheEndOfTheMixNeverLeavesFullScale) {
    AudioMixer& mixer = MakeMixer();
    for (int i = 0; i < 3; ++i) {
        AudioSource& source = MakeSource();
        // The second source's clip is inverted and cancels against its own one-shot, so the excess
        // comes from the other two sources, which each add clip and one-shot in phase.
        source.clip = Constant(48000, 48000, i == 1 ? -1.0f : 1.0f);
        source.Play();
        source.PlayOneShot(Constant(48000, 48000, 1.0f));
    }
    for (int b = 0; b < 20; ++b) {
        mixer.RenderBlock();
        for (float s : _sink->Last()) {
            ASSERT_LE(std::abs(s), 1.0f) << "block " << b;
        }
    }
    // The mix must still be loud after 20 blocks, or a mixer that simply fell silent would pass
    // the bound above.
    EXPECT_GT(_sink->Last()[0], 0.9f);
}

TEST_F(AudioMixerTest, ThrowingFilterIsLoggedOnceAndSkipped) {
    LogCapture log;
    AudioMixer& mixer = MakeMixer();
    SceneObject& broken = engine().CreateObject("Broken");
    broken.AddComponent<AudioListener>();
    broken.AddComponent<ThrowingFilter>();
    mixer.RenderBlock();
    mixer.RenderBlock();
    // Two blocks are rendered with the same broken filter, so a count of 1 means the error is not
    // repeated for each block.
    EXPECT_EQ(log.Count(LogLevel::Error, "Exception in OnAudioFilterRead of"), 1);
}

TEST_F(AudioMixerTest, AudioThreadCallsFiltersWhileTheMainThreadChangesSources) {
    AudioMixer& mixer = MakeMixer({.sampleRate = 48000, .channels = 2, .blockFrames = 64});
    auto& filter = MixFilter();
    AudioSource& source = MakeSource();
    // 4800 frames last 0.1 s, short enough to run out while the audio thread is rendering, so
    // ending and restarting a clip may overlap.
    source.clip = Constant(4800, 48000, 0.1f);
    ASSERT_TRUE(mixer.Start());
    EXPECT_FALSE(mixer.RenderBlock());  // not while the thread renders

    // Keep the main thread busy with the shared state while blocks render.
    for (int i = 0; i < 200; ++i) {
        source.Play();
        source.PlayOneShot(source.clip, 0.5f);
        source.volume = static_cast<float>(i % 10) / 10.0f;
        (void)source.isPlaying();
        (void)source.time();
        if (i % 50 == 0) {
            Step();
        }
        std::this_thread::yield();
    }
    ASSERT_TRUE(WaitFor([&] { return filter.calls() >= 5; }));
    // The filter is removed while the thread is still rendering. Three more blocks after that show
    // that the thread neither stopped nor hung on the removed object.
    engine().Destroy(filter.gameObject());
    Step();
    const auto blocks = mixer.blocksRendered();
    EXPECT_TRUE(WaitFor([&] { return mixer.blocksRendered() >= blocks + 3; }));
    mixer.Stop();
    EXPECT_FALSE(mixer.running());
}

TEST_F(AudioMixerTest, AudioThreadIsNamedAndFiltersSeeStereo) {
    AudioMixer& mixer = MakeMixer({.sampleRate = 48000, .channels = 2, .blockFrames = 64});
    auto& filter = MixFilter();
    ASSERT_TRUE(mixer.Start());
    ASSERT_TRUE(WaitFor([&] { return filter.calls() >= 2; }));
    // Stopping first means the values read below can no longer change between the checks.
    mixer.Stop();
    EXPECT_NE(filter.thread(), std::this_thread::get_id());
    EXPECT_EQ(filter.threadName(), "Audio");
    EXPECT_EQ(filter.channels(), 2);
}

// Blocks of 100 ms: the margins stay wide on a loaded machine.
TEST(NullAudioSinkTest, ABlockAfterTheOutputRanDryIsLateAndTheReckoningStartsAgainFromIt) {
    AudioMixer mixer(std::make_unique<NullAudioSink>(), {.sampleRate = 48000, .channels = 2, .blockFrames = 4800});
    mixer.RenderBlock();
    mixer.RenderBlock();  // returns when the first has played
    // The second block holds 100 ms of sound, so a pause of 300 ms leaves the output dry for about
    // 200 ms. The third block is therefore late; the fourth is timed from the third and is on
    // time, which leaves one late block out of four.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    mixer.RenderBlock();  // the second played out long ago
    mixer.RenderBlock();
    const AudioMixer::Timing timing = mixer.timing();
    EXPECT_EQ(timing.blocks, 4u);
    EXPECT_EQ(timing.lateBlocks, 1u);
    EXPECT_GT(timing.worstToSink.count(), 0);
}

TEST(AudioMixerSettingsTest, OutOfRangeSettingsFallBackToTheDefaults) {
    LogCapture log;
    // Only the sample rate is out of range; the other two values are ordinary ones. The null sink
    // is allowed, and rendering still reports success.
    AudioMixer mixer(nullptr, {.sampleRate = 10, .channels = 2, .blockFrames = 480});
    EXPECT_EQ(mixer.settings().sampleRate, 48000);
    EXPECT_EQ(log.Count(LogLevel::Warning, "settings out of range"), 1);
    EXPECT_TRUE(mixer.RenderBlock());  // no sink: rendered and dropped
}

}  // namespace
}  // namespace obl
