// The whole path of a run's sound: a clip with W on the left and Y on the
// right, mixed by the real mixer on its audio thread, folded by the
// ambisonic fold-down, written by the WAV sink and read back from the file.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include "device/AmbisonicStereoFaltung.h"
#include "engine/AudioClip.h"
#include "engine/AudioMixer.h"
#include "engine/AudioSource.h"
#include "engine/LogCapture.h"
#include "engine/SceneObject.h"
#include "media/audio/WavFileSink.h"
#include "tests/media/audio/WavReader.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/ResultFailure.h"
#include "tests/support/TempDir.h"

namespace obl::media {
namespace {

constexpr int kFrames = 480;  // one block: every block holds the clip once

// W a sine of 5 periods per block at 0.5, Y one of 10 at 0.25: W twice as loud.
float W(int frame) { return 0.5f * std::sin(2.0f * std::numbers::pi_v<float> * 5.0f * frame / kFrames); }
float Y(int frame) { return 0.25f * std::sin(2.0f * std::numbers::pi_v<float> * 10.0f * frame / kFrames + 0.3f); }

std::shared_ptr<AudioClip> WYClip() {
    auto clip = AudioClip::Create("WY", kFrames, 2, 48000, false);
    std::vector<float> data(kFrames * 2);
    for (int f = 0; f < kFrames; ++f) {
        data[2 * f] = W(f);
        data[2 * f + 1] = Y(f);
    }
    clip->SetData(data, 0);
    return clip;
}

class FoldToWavTest : public test::EngineTest {};

TEST_F(FoldToWavTest, TheFileHoldsExactlyTheFoldedMixAndTheReportNamesTheLevels) {
    LogCapture log;
    test::TempDir dir;
    const auto path = dir / "ton.wav";
    auto sink = WavFileSink::Create(path.string(), 2, 48000);
    ASSERT_EQ(test::Failure(sink), std::nullopt);
    AudioMixer mixer(std::move(*sink));

    // The fold on the source's object, as on the school's video player.
    SceneObject& video = engine().CreateObject("Ton");
    auto& source = video.AddComponent<AudioSource>();
    source.clip = WYClip();
    source.loop = true;
    source.Play();
    auto& fold = video.AddComponent<AmbisonicStereoFaltung>();

    ASSERT_TRUE(mixer.Start());
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (mixer.blocksRendered() < 8 && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Step();  // the report, from the main thread
    mixer.Stop();
    ASSERT_GE(mixer.blocksRendered(), 8u);

    const auto wav = test::ReadWav(path);
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->formatTag, 3);
    EXPECT_EQ(wav->channels, 2);
    EXPECT_EQ(wav->dataSize, mixer.blocksRendered() * kFrames * 2 * 4);
    ASSERT_EQ(wav->samples.size(), mixer.blocksRendered() * kFrames * 2);
    for (std::size_t f = 0; f < wav->samples.size() / 2; ++f) {
        const int n = static_cast<int>(f % kFrames);
        const float left = W(n) * fold.summenAnteil + Y(n) * fold.breite;
        const float right = W(n) * fold.summenAnteil - Y(n) * fold.breite;
        ASSERT_NEAR(wav->samples[2 * f], left, 1e-6f) << "frame " << f;
        ASSERT_NEAR(wav->samples[2 * f + 1], right, 1e-6f) << "frame " << f;
    }
    // RMS of a whole number of periods: amplitude / √2.
    EXPECT_EQ(log.Count(LogLevel::Info,
                        "TONFALTUNG: Ausgabekanäle=2; vor der Faltung W(links)=0.3536, Y(rechts)=0.1768, "
                        "Verhältnis=2.0. Summenanteil=0.707, Breite=0.35."),
              1);
    EXPECT_EQ(log.Count(LogLevel::Warning, "TONFALTUNG"), 0);
    EXPECT_EQ(log.Count(LogLevel::Info, "Audio output: " + std::to_string(wav->samples.size() / 2) + " frames"), 1);
}

}  // namespace
}  // namespace obl::media
