// The fold-down on buffers handed to it directly, its one report on the main
// thread, and the real mixer's audio thread running it over a known mix.

#include "device/AmbisonicStereoFaltung.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/AudioClip.h"
#include "engine/AudioMixer.h"
#include "engine/AudioSource.h"
#include "engine/LogCapture.h"
#include "tests/support/EngineFixture.h"

namespace obl {
namespace {

// The warning's opening without its ratio, for counting; the full text has a test of its own
// below.
constexpr const char* kStereoWarning = "TONFALTUNG: Links und rechts sind fast gleich laut";

/// `frames` stereo frames of (w, y).
std::vector<float> Frames(int frames, float w, float y) {
    // The samples are interleaved: two frames give w, y, w, y, so even positions hold W and odd
    // ones Y.
    std::vector<float> out;
    for (int i = 0; i < frames; ++i) {
        out.push_back(w);
        out.push_back(y);
    }
    return out;
}

// Fixture with one fold component on an object of its own. The log capture is declared after the
// component and so starts after it; whatever is logged while the component is being added does not
// count.
class FoldTest : public test::EngineTest {
protected:
    AmbisonicStereoFaltung& fold = engine().CreateObject("Ton").AddComponent<AmbisonicStereoFaltung>();
    LogCapture log;

    /// Folds `samples` and lets a frame write the report.
    void Fold(std::vector<float>& samples, int channelCount = 2) {
        // Called directly on the test thread, as the mixer's audio thread would call it. The
        // buffer is changed in place, so the caller finds the folded samples in its own vector.
        fold.OnAudioFilterRead(samples, channelCount);
        Step();
    }
    // Collects only Info messages, because the warnings begin with the same prefix and would
    // otherwise be counted as reports.
    std::vector<std::string> Reports() const {
        std::vector<std::string> out;
        for (const auto& m : log.Messages(LogLevel::Info)) {
            // With start position 0, rfind can only match at the very beginning, which makes this
            // a prefix test that does not search the rest of the text.
            if (m.rfind("TONFALTUNG:", 0) == 0) {
                out.push_back(m);
            }
        }
        return out;
    }
};

// One input pair and the left and right sample it must turn into.
struct FoldCase {
    const char* name;
    float w, y;
    float links, rechts;
};

class AmbisonicStereoFaltungNumbersTest : public FoldTest, public ::testing::WithParamInterface<FoldCase> {};

TEST_P(AmbisonicStereoFaltungNumbersTest, EveryFrameIsFoldedWithTheWeights) {
    const FoldCase& f = GetParam();
    auto samples = Frames(64, f.w, f.y);
    Fold(samples);
    for (std::size_t i = 0; i < samples.size(); i += 2) {
        // An assertion that ends the test at the first wrong frame, so one wrong weight does not
        // fill the output with 64 failures.
        ASSERT_FLOAT_EQ(samples[i], f.links) << "frame " << i / 2;
        ASSERT_FLOAT_EQ(samples[i + 1], f.rechts) << "frame " << i / 2;
    }
}

// The weights are 0.707 for W on both sides and 0.35 for Y, added on the left and subtracted on
// the right. For Both, 0.5 and 0.25 give 0.3535 + 0.0875 = 0.441 on the left and 0.3535 - 0.0875 =
// 0.266 on the right.
INSTANTIATE_TEST_SUITE_P(
    Cases, AmbisonicStereoFaltungNumbersTest,
    ::testing::Values(FoldCase{"OnlyW", 1.0f, 0.0f, 0.707f, 0.707f}, FoldCase{"OnlyY", 0.0f, 1.0f, 0.35f, -0.35f},
                      FoldCase{"Both", 0.5f, 0.25f, 0.5f * 0.707f + 0.25f * 0.35f, 0.5f * 0.707f - 0.25f * 0.35f}),
    [](const auto& info) { return std::string(info.param.name); });

struct ReportCase {
    const char* name;
    float w, y;
    const char* report;
    bool stereoWarning;
};

class AmbisonicStereoFaltungReportTest : public FoldTest, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(AmbisonicStereoFaltungReportTest, ReportsTheLevelsOnceAndWarnsAboutReadyMadeStereo) {
    const ReportCase& f = GetParam();
    auto samples = Frames(480, f.w, f.y);
    Fold(samples);
    // A fresh buffer is needed because the first was folded in place: its pairs of 0.3 and 0.3 are
    // now about 0.317 and 0.107, which is a different ratio.
    auto again = Frames(480, f.w, f.y);
    Fold(again);
    // Gives a repeated report another second to appear; the comparison with a list of one entry
    // then fails on a second one.
    RunFor(1.0);
    EXPECT_EQ(Reports(), std::vector<std::string>{f.report});
    EXPECT_EQ(log.Count(LogLevel::Warning, kStereoWarning), f.stereoWarning ? 1 : 0);
    // Counts warnings of any text, so an unexpected one fails the case as well.
    EXPECT_EQ(log.Count(LogLevel::Warning), f.stereoWarning ? 1 : 0);
}

// The signals are constant, so peak, mean and RMS agree and the expected levels equal the input. A
// ratio of 1.0 brings the warning and 2.0 does not. With Y at zero the ratio cannot be computed,
// and 999.0 stands in its place.
INSTANTIATE_TEST_SUITE_P(
    Cases, AmbisonicStereoFaltungReportTest,
    ::testing::Values(
        ReportCase{"EquallyLoud", 0.3f, 0.3f,
                   "TONFALTUNG: Ausgabekanäle=2; vor der Faltung W(links)=0.3000, Y(rechts)=0.3000, Verhältnis=1.0. "
                   "Summenanteil=0.707, Breite=0.35.",
                   true},
        ReportCase{"WTwiceAsLoud", 0.5f, 0.25f,
                   "TONFALTUNG: Ausgabekanäle=2; vor der Faltung W(links)=0.5000, Y(rechts)=0.2500, Verhältnis=2.0. "
                   "Summenanteil=0.707, Breite=0.35.",
                   false},
        ReportCase{"YSilent", 0.5f, 0.0f,
                   "TONFALTUNG: Ausgabekanäle=2; vor der Faltung W(links)=0.5000, Y(rechts)=0.0000, Verhältnis=999.0. "
                   "Summenanteil=0.707, Breite=0.35.",
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FoldTest, TheStereoWarningNamesTheRatio) {
    auto samples = Frames(480, 0.3f, 0.3f);
    Fold(samples);
    EXPECT_TRUE(log.Has(LogLevel::Warning,
                        "TONFALTUNG: Links und rechts sind fast gleich laut (Verhältnis 1.0). Das deutet auf bereits "
                        "fertiges Stereo hin — dann gehört diese Komponente hier nicht hin."));
}

TEST_F(FoldTest, SilenceDelaysTheReportUntilSomethingIsAudible) {
    auto silence = Frames(480, 0.0f, 0.0f);
    Fold(silence);
    RunFor(1.0);
    // Silent buffers must not use up the single report, or the levels of the first audible sound
    // would be lost.
    EXPECT_TRUE(Reports().empty());
    auto soundName = Frames(480, 0.5f, 0.25f);
    Fold(soundName);
    EXPECT_EQ(Reports().size(), 1u);
}

TEST_F(FoldTest, SixChannelsPassUnchangedAndAreReportedWithAWarning) {
    auto stereo = Frames(480, 0.5f, 0.25f);
    // Passed in without a frame afterwards, so the report is still due when the six-channel buffer
    // arrives. It then combines both: the channel count 6 from the later buffer and the level
    // 0.5000 from this one.
    fold.OnAudioFilterRead(stereo, 2);  // levels from an earlier stereo buffer
    std::vector<float> six;
    for (int i = 0; i < 6 * 100; ++i) {
        // Each channel has its own value, from -0.02 to 0.03, so folding or swapping channels
        // would change the buffer. 600 samples make 100 frames.
        six.push_back(0.01f * static_cast<float>(i % 6) - 0.02f);
    }
    const auto before = six;
    Fold(six, 6);
    EXPECT_EQ(six, before);
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0].rfind("TONFALTUNG: Ausgabekanäle=6; vor der Faltung W(links)=0.5000", 0), 0u);
    EXPECT_TRUE(log.Has(LogLevel::Warning,
                        "TONFALTUNG: Ausgabe hat 6 Kanäle statt 2 — es wurde NICHTS gefaltet. Die Annahme über die "
                        "Kanalbelegung gilt nur für Stereo."));
}

// With no stereo buffer there are no levels to report, and the warning about the channel count
// stays away too: the whole log is empty, not just the list of reports.
TEST_F(FoldTest, OnlySixChannelBuffersNeverReport) {
    std::vector<float> six(600, 0.5f);
    Fold(six, 6);
    RunFor(1.0);
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(FoldTest, WithoutReportingNothingIsLoggedButTheFoldHappens) {
    // Switched off before the first buffer, so no measurement is waiting to be logged.
    fold.messwerteProtokollieren = false;
    auto samples = Frames(480, 0.3f, 0.3f);
    Fold(samples);
    RunFor(1.0);
    EXPECT_FLOAT_EQ(samples[0], 0.3f * 0.707f + 0.3f * 0.35f);
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(FoldTest, AnOddSampleCountFoldsTheWholeFramesAndLeavesTheLastSample) {
    // Three samples in two channels make one whole frame and one left over. The 0.9 has no partner
    // and must come out as it went in.
    std::vector<float> samples{0.5f, 0.25f, 0.9f};
    Fold(samples);
    EXPECT_FLOAT_EQ(samples[0], 0.5f * 0.707f + 0.25f * 0.35f);
    EXPECT_FLOAT_EQ(samples[1], 0.5f * 0.707f - 0.25f * 0.35f);
    EXPECT_FLOAT_EQ(samples[2], 0.9f);
    // Levels over the one whole frame: the lone sample does not count.
    EXPECT_EQ(Reports(),
              std::vector<std::string>{"TONFALTUNG: Ausgabekanäle=2; vor der Faltung W(links)=0.5000, "
                                       "Y(rechts)=0.2500, Verhältnis=2.0. Summenanteil=0.707, Breite=0.35."});
}

// Keeps the last block the mixer hands over; the audio thread writes while
// the test reads.
class LastBlock final : public AudioSink {
public:
    void Write(std::span<const float> block, int, int) override {
        std::lock_guard lock(_mutex);
        // Copies the samples, since a span does not own what it points to and the mixer may reuse
        // that memory for its next block.
        _last.assign(block.begin(), block.end());
    }
    // Returns a copy made under the lock; a reference would let the test read while the audio
    // thread writes the next block.
    std::vector<float> Last() const {
        std::lock_guard lock(_mutex);
        return _last;
    }

private:
    // Mutable so that the const reader can lock it too.
    mutable std::mutex _mutex;
    std::vector<float> _last;
};

TEST_F(FoldTest, OnTheMixersAudioThreadTheMixLeavesFoldedAndTheMainThreadReports) {
    auto sink = std::make_unique<LastBlock>();
    // Taken before the sink is moved into the mixer, which owns it from then on; the reference
    // stays good while the mixer lives, and that is to the end of the test.
    LastBlock& outcome = *sink;
    AudioMixer mixer(std::move(sink));
    auto clip = AudioClip::Create("WY", 48000, 2, 48000, false);
    ASSERT_TRUE(clip->SetData(Frames(48000, 0.5f, 0.25f), 0));
    // The fold takes the sound of the source on its own object.
    auto& quelle = fold.gameObject().AddComponent<AudioSource>();
    quelle.clip = clip;
    // The clip is one second long, 48000 frames at 48000 Hz, while the loop below may wait up to
    // 20 s; without looping the source could fall silent first.
    quelle.loop = true;
    quelle.Play();

    ASSERT_TRUE(mixer.Start());
    // The report is read on the main thread while the audio thread writes.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Waits for both the report and three rendered blocks, since either may come first. The
    // deadline turns a missing one into a failed check below instead of an endless loop.
    while ((Reports().empty() || mixer.blocksRendered() < 3) && std::chrono::steady_clock::now() < giveUp) {
        Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // After the mixer has stopped, the block read below is the last one.
    mixer.Stop();

    EXPECT_EQ(Reports(),
              std::vector<std::string>{"TONFALTUNG: Ausgabekanäle=2; vor der Faltung W(links)=0.5000, "
                                       "Y(rechts)=0.2500, Verhältnis=2.0. Summenanteil=0.707, Breite=0.35."});
    const auto block = outcome.Last();
    // 960 samples are 480 stereo frames, 10 ms at 48000 Hz. The clip is constant, so each frame
    // has the same expected pair wherever in the loop the block was cut.
    ASSERT_EQ(block.size(), 960u);
    for (std::size_t i = 0; i < block.size(); i += 2) {
        ASSERT_FLOAT_EQ(block[i], 0.5f * 0.707f + 0.25f * 0.35f) << "frame " << i / 2;
        ASSERT_FLOAT_EQ(block[i + 1], 0.5f * 0.707f - 0.25f * 0.35f) << "frame " << i / 2;
    }
}

}  // namespace
}  // namespace obl
