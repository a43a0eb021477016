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

// Only the opening of the warning. The ratio comes later in the text, so counting by this piece
// does not depend on its value.
constexpr const char* kStereoWarnung = "TONFALTUNG: Links und rechts sind fast gleich laut";

/// `frames` stereo frames of (w, y).
std::vector<float> Frames(int frames, float w, float y) {
    std::vector<float> out;
    for (int i = 0; i < frames; ++i) {
        // The samples are interleaved, w at even and y at odd positions, so 480 frames make a
        // buffer of 960 samples.
        out.push_back(w);
        out.push_back(y);
    }
    return out;
}

// Each test gets a fresh component, which matters because the report is written only once per
// component.
class FaltungTest : public test::EngineTest {
protected:
    AmbisonicStereoFaltung& faltung = engine().CreateObject("Ton").AddComponent<AmbisonicStereoFaltung>();
    LogCapture log;

    /// Folds `daten` and lets a frame write the report.
    void Falte(std::vector<float>& daten, int kanaele = 2) {
        faltung.OnAudioFilterRead(daten, kanaele);
        Step();
    }
    // Collects the Info lines that begin with the report's prefix. The warnings begin the same way
    // but have another level, so they are not counted here.
    std::vector<std::string> Berichte() const {
        std::vector<std::string> out;
        for (const auto& m : log.Messages(LogLevel::Info)) {
            if (m.rfind("TONFALTUNG:", 0) == 0) {
                out.push_back(m);
            }
        }
        return out;
    }
};

struct Faltfall {
    const char* name;
    float w, y;
    float links, rechts;
};

class FaltungZahlenTest : public FaltungTest, public ::testing::WithParamInterface<Faltfall> {};

TEST_P(FaltungZahlenTest, EveryFrameIsFoldedWithTheWeights) {
    const Faltfall& f = GetParam();
    auto daten = Frames(64, f.w, f.y);
    Falte(daten);
    for (std::size_t i = 0; i < daten.size(); i += 2) {
        ASSERT_FLOAT_EQ(daten[i], f.links) << "frame " << i / 2;
        ASSERT_FLOAT_EQ(daten[i + 1], f.rechts) << "frame " << i / 2;
    }
}

// NurY shows that y enters the right side with its sign turned. Beide gives 0.3535 + 0.0875 =
// 0.441 on the left and 0.3535 - 0.0875 = 0.266 on the right.
INSTANTIATE_TEST_SUITE_P(
    Faelle, FaltungZahlenTest,
    ::testing::Values(Faltfall{"NurW", 1.0f, 0.0f, 0.707f, 0.707f}, Faltfall{"NurY", 0.0f, 1.0f, 0.35f, -0.35f},
                      Faltfall{"Beide", 0.5f, 0.25f, 0.5f * 0.707f + 0.25f * 0.35f, 0.5f * 0.707f - 0.25f * 0.35f}),
    [](const auto& info) { return std::string(info.param.name); });

struct Berichtfall {
    const char* name;
    float w, y;
    const char* bericht;
    bool stereoWarnung;
};

class FaltungBerichtTest : public FaltungTest, public ::testing::WithParamInterface<Berichtfall> {};

TEST_P(FaltungBerichtTest, ReportsTheLevelsOnceAndWarnsAboutReadyMadeStereo) {
    const Berichtfall& f = GetParam();
    auto daten = Frames(480, f.w, f.y);
    Falte(daten);
    // A new buffer is needed, since the first one was folded in place and no longer holds the
    // input levels.
    auto nochmal = Frames(480, f.w, f.y);
    Falte(nochmal);
    RunFor(1.0);
    EXPECT_EQ(Berichte(), std::vector<std::string>{f.bericht});
    EXPECT_EQ(log.Count(LogLevel::Warning, kStereoWarnung), f.stereoWarnung ? 1 : 0);
    // Counting without a text also catches a warning other than the expected one.
    EXPECT_EQ(log.Count(LogLevel::Warning), f.stereoWarnung ? 1 : 0);
}

// The samples are constant, so the reported levels equal the inputs. The ratio is W over Y: 0.3 /
// 0.3 = 1.0 draws the warning, 0.5 / 0.25 = 2.0 does not. With a silent Y there is nothing to
// divide by, and 999.0 is reported.
INSTANTIATE_TEST_SUITE_P(
    Faelle, FaltungBerichtTest,
    ::testing::Values(
        Berichtfall{"GleichLaut", 0.3f, 0.3f,
                    "TONFALTUNG: Ausgabekanäle=2; vor der Faltung W(links)=0.3000, Y(rechts)=0.3000, Verhältnis=1.0. "
                    "Summenanteil=0.707, Breite=0.35.",
                    true},
        Berichtfall{"WDoppeltSoLaut", 0.5f, 0.25f,
                    "TONFALTUNG: Ausgabekanäle=2; vor der Faltung W(links)=0.5000, Y(rechts)=0.2500, Verhältnis=2.0. "
                    "Summenanteil=0.707, Breite=0.35.",
                    false},
        Berichtfall{"YStumm", 0.5f, 0.0f,
                    "TONFALTUNG: Ausgabekanäle=2; vor der Faltung W(links)=0.5000, Y(rechts)=0.0000, Verhältnis=999.0. "
                    "Summenanteil=0.707, Breite=0.35.",
                    false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FaltungTest, TheStereoWarningNamesTheRatio) {
    auto daten = Frames(480, 0.3f, 0.3f);
    Falte(daten);
    EXPECT_TRUE(log.Has(LogLevel::Warning,
                        "TONFALTUNG: Links und rechts sind fast gleich laut (Verhältnis 1.0). Das deutet auf bereits "
                        "fertiges Stereo hin — dann gehört diese Komponente hier nicht hin."));
}

TEST_F(FaltungTest, SilenceDelaysTheReportUntilSomethingIsAudible) {
    auto stille = Frames(480, 0.0f, 0.0f);
    // A silent buffer must not use up the single report, or the levels of the real sound would
    // never be logged.
    Falte(stille);
    RunFor(1.0);
    EXPECT_TRUE(Berichte().empty());
    auto ton = Frames(480, 0.5f, 0.25f);
    Falte(ton);
    EXPECT_EQ(Berichte().size(), 1u);
}

TEST_F(FaltungTest, SixChannelsPassUnchangedAndAreReportedWithAWarning) {
    auto stereo = Frames(480, 0.5f, 0.25f);
    // Called directly and not through Falte, because a frame in between would already write the
    // report with two channels. The later report then combines these levels with the channel count
    // of 6.
    faltung.OnAudioFilterRead(stereo, 2);  // levels from an earlier stereo buffer
    std::vector<float> sechs;
    for (int i = 0; i < 6 * 100; ++i) {
        // Each channel has its own value, from -0.02 in the first to 0.03 in the sixth, so mixed
        // or swapped channels would show up in the comparison.
        sechs.push_back(0.01f * static_cast<float>(i % 6) - 0.02f);
    }
    const auto vorher = sechs;
    Falte(sechs, 6);
    EXPECT_EQ(sechs, vorher);
    ASSERT_EQ(Berichte().size(), 1u);
    EXPECT_EQ(Berichte()[0].rfind("TONFALTUNG: Ausgabekanäle=6; vor der Faltung W(links)=0.5000", 0), 0u);
    EXPECT_TRUE(log.Has(LogLevel::Warning,
                        "TONFALTUNG: Ausgabe hat 6 Kanäle statt 2 — es wurde NICHTS gefaltet. Die Annahme über die "
                        "Kanalbelegung gilt nur für Stereo."));
}

TEST_F(FaltungTest, OnlySixChannelBuffersNeverReport) {
    // These samples are audible, but levels are taken from stereo buffers only. Without one there
    // is nothing to report, and the warning about the channel count stays away as well.
    std::vector<float> sechs(600, 0.5f);
    Falte(sechs, 6);
    RunFor(1.0);
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(FaltungTest, WithoutReportingNothingIsLoggedButTheFoldHappens) {
    // Has to be cleared before the first buffer. Equal levels are used on purpose: with reporting
    // on they would log both the report and the stereo warning.
    faltung.messwerteProtokollieren = false;
    auto daten = Frames(480, 0.3f, 0.3f);
    Falte(daten);
    RunFor(1.0);
    EXPECT_FLOAT_EQ(daten[0], 0.3f * 0.707f + 0.3f * 0.35f);
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(FaltungTest, AnOddSampleCountFoldsTheWholeFramesAndLeavesTheLastSample) {
    // One whole frame and a lone 0.9. Had that sample counted towards W, the report could not show
    // 0.5000.
    std::vector<float> daten{0.5f, 0.25f, 0.9f};
    Falte(daten);
    EXPECT_FLOAT_EQ(daten[0], 0.5f * 0.707f + 0.25f * 0.35f);
    EXPECT_FLOAT_EQ(daten[1], 0.5f * 0.707f - 0.25f * 0.35f);
    EXPECT_FLOAT_EQ(daten[2], 0.9f);
    // Levels over the one whole frame: the lone sample does not count.
    EXPECT_EQ(Berichte(),
              std::vector<std::string>{"TONFALTUNG: Ausgabekanäle=2; vor der Faltung W(links)=0.5000, "
                                       "Y(rechts)=0.2500, Verhältnis=2.0. Summenanteil=0.707, Breite=0.35."});
}

// Keeps the last block the mixer hands over; the audio thread writes while
// the test reads.
class LetzterBlock final : public AudioSink {
public:
    void Write(std::span<const float> block, int, int) override {
        std::lock_guard lock(_mutex);
        // Copies the samples under the lock, so a reader gets one complete block and never parts
        // of two.
        _last.assign(block.begin(), block.end());
    }
    std::vector<float> Last() const {
        std::lock_guard lock(_mutex);
        return _last;
    }

private:
    // Mutable because Last() is const and still has to lock.
    mutable std::mutex _mutex;
    std::vector<float> _last;
};

TEST_F(FaltungTest, OnTheMixersAudioThreadTheMixLeavesFoldedAndTheMainThreadReports) {
    auto sink = std::make_unique<LetzterBlock>();
    // Taken before the sink is moved into the mixer. The move hands over ownership but leaves the
    // object where it is, so the reference stays valid as long as the mixer owns it.
    LetzterBlock& ausgang = *sink;
    AudioMixer mixer(std::move(sink));
    auto clip = AudioClip::Create("WY", 48000, 2, 48000, false);
    ASSERT_TRUE(clip->SetData(Frames(48000, 0.5f, 0.25f), 0));
    // The fold takes the sound of the source on its own object.
    auto& quelle = faltung.gameObject().AddComponent<AudioSource>();
    quelle.clip = clip;
    // The clip holds one second of sound, but the wait below may last up to 20, so it has to
    // repeat.
    quelle.loop = true;
    quelle.Play();

    ASSERT_TRUE(mixer.Start());
    // The report is read on the main thread while the audio thread writes.
    const auto aufgeben = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Waits for the report and for three rendered blocks. The time limit turns a mixer that
    // delivers nothing into failed checks below and not into an endless loop.
    while ((Berichte().empty() || mixer.blocksRendered() < 3) && std::chrono::steady_clock::now() < aufgeben) {
        Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    mixer.Stop();

    EXPECT_EQ(Berichte(),
              std::vector<std::string>{"TONFALTUNG: Ausgabekanäle=2; vor der Faltung W(links)=0.5000, "
                                       "Y(rechts)=0.2500, Verhältnis=2.0. Summenanteil=0.707, Breite=0.35."});
    const auto block = ausgang.Last();
    // 960 samples are 480 stereo frames. The clip is constant, so whichever block came last, each
    // frame must be 0.441 on the left and 0.266 on the right.
    ASSERT_EQ(block.size(), 960u);
    for (std::size_t i = 0; i < block.size(); i += 2) {
        ASSERT_FLOAT_EQ(block[i], 0.5f * 0.707f + 0.25f * 0.35f) << "frame " << i / 2;
        ASSERT_FLOAT_EQ(block[i + 1], 0.5f * 0.707f - 0.25f * 0.35f) << "frame " << i / 2;
    }
}

}  // namespace
}  // namespace obl
