// The download's sounds as the visitor hears them: the start scene of the
// build syncs against a real server while the real mixer renders its sound
// block by block beside the frames; the test listens to that mix for the
// ping's 880 Hz every 10 s of a stalled transfer and for the success or the
// error clip at the end of a run.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "base/MathConstants.h"
#include "content/VideoDownloader.h"
#include "engine/AudioClip.h"
#include "engine/AudioMixer.h"
#include "engine/Engine.h"
#include "engine/LogCapture.h"
#include "protocol/Sha256.h"
#include "protocol/VideoManifest.h"
#include "scenes/BuildScenes.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestHttpServer.h"

namespace obl::scenes {
namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 480;  // 10 ms, one frame's worth
constexpr float kPingHz = 880.0f;
constexpr float kSuccessHz = 660.0f;
constexpr float kErrorHz = 220.0f;

// Keeps the left channel of every block.
class MixTape final : public AudioSink {
public:
    explicit MixTape(std::vector<float>& left) : _left(left) {}
    void Write(std::span<const float> block, int channels, int) override {
        for (std::size_t i = 0; i < block.size(); i += static_cast<std::size_t>(channels)) {
            _left.push_back(block[i]);
        }
    }

private:
    std::vector<float>& _left;
};

std::shared_ptr<AudioClip> Tone(const std::string& name, float hz, float seconds) {
    const int n = static_cast<int>(seconds * kRate);
    std::vector<float> s(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        s[static_cast<std::size_t>(i)] = 0.3f * std::sin(2.0f * kPi * hz * static_cast<float>(i) / kRate);
    }
    auto clip = AudioClip::Create(name, n, 1, kRate, false);
    clip->SetData(s, 0);
    return clip;
}

// How strongly `hz` sounds in the 40 ms of the tape from `block` on, as the
// amplitude of a sine of that frequency: Goertzel under a Hann window, fine
// enough to tell the ping from the success clip.
float Strength(const std::vector<float>& tape, std::size_t block, float hz) {
    constexpr std::size_t kWindow = 4 * kBlock;
    const float k = 2.0f * std::cos(2.0f * kPi * hz / kRate);
    float s1 = 0.0f;
    float s2 = 0.0f;
    float weights = 0.0f;
    for (std::size_t i = 0; i < kWindow && block * kBlock + i < tape.size(); ++i) {
        const float w = 0.5f - 0.5f * std::cos(2.0f * kPi * static_cast<float>(i) / kWindow);
        const float s0 = w * tape[block * kBlock + i] + k * s1 - s2;
        s2 = s1;
        s1 = s0;
        weights += w;
    }
    const float power = s1 * s1 + s2 * s2 - k * s1 * s2;
    return weights > 0.0f ? 2.0f * std::sqrt(std::max(power, 0.0f)) / weights : 0.0f;
}

class DownloadSoundsTest : public test::EngineTest {
protected:
    DownloadSoundsTest() {
        engine().persistentDataPath = data.str();
        server.ServeStatus("/api/report", 200);
        mixer = std::make_unique<AudioMixer>(std::make_unique<MixTape>(tape));
        const std::string baseUrl = server.BaseUrl() + "/";
        AddBuildScenes(
            engine(),
            [baseUrl](Engine& e) {
                e.ForEachComponent([&](Component& c) {
                    if (auto* d = dynamic_cast<VideoDownloader*>(&c)) {
                        d->baseUrl = baseUrl;
                        d->apiToken = "token-123";
                    }
                });
            },
            [](const std::string& file) {
                if (file == "download/erfolg.wav") {
                    return Tone(file, kSuccessHz, 0.3f);
                }
                if (file == "download/fehler.wav") {
                    return Tone(file, kErrorHz, 0.3f);
                }
                return SilenceFor(file);
            });
    }

    /// The stoves' manifest with one video that the server serves as
    /// `serve` says.
    void OneVideo(const std::string& content, const std::function<void(const std::string&)>& serve) {
        VideoManifest m;
        m.slots.push_back({1, "Stufe 1", server.Url("/videos/stufe-01.mp4"), "stufe-01.mp4",
                           static_cast<std::int64_t>(content.size()), Sha256::OfText(content).value()});
        server.ServeBytes("/api/manifest", m.ToJson());
        serve("/videos/stufe-01.mp4");
    }

    void StartTheApp() { engine().LoadSceneImmediately(0); }

    /// Frames and blocks side by side, 10 ms each, as host and audio
    /// thread go, with a breath of real time for the server's threads.
    void Play(double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 100.0 + 0.5); ++i) {
            Step(0.01);
            mixer->RenderBlock();
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }

    /// Plays until `hz` has sounded, at most `seconds`: the server's answers
    /// take real time, which a busy machine stretches.
    bool PlayUntilHeard(float hz, double seconds) {
        for (double played = 0.0; played < seconds; played += 0.5) {
            for (int i = 0; i < 50; ++i) {
                Step(0.01);
                mixer->RenderBlock();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (!Onsets(hz).empty()) {
                return true;
            }
        }
        return false;
    }

    /// The blocks in which `hz` sounds, each run of them as the time (s)
    /// of its first block.
    std::vector<double> Onsets(float hz) const {
        std::vector<double> onsets;
        bool sounding = false;
        for (std::size_t b = 0; b * kBlock < tape.size(); ++b) {
            const bool now = Strength(tape, b, hz) > 0.05f;
            if (now && !sounding) {
                onsets.push_back(static_cast<double>(b) * kBlock / kRate);
            }
            sounding = now;
        }
        return onsets;
    }

    test::TempDir data;
    LogCapture log;
    test::TestHttpServer server;
    std::vector<float> tape;
    std::unique_ptr<AudioMixer> mixer;
};

TEST_F(DownloadSoundsTest, AStalledDownloadPingsEveryTenSecondsAndNothingElseSounds) {
    OneVideo(std::string(4096, 'v'),
             [&](const std::string& path) { server.ServeStall(path, std::string(4096, 'v'), 1024); });
    StartTheApp();
    Play(34.0);
    ASSERT_TRUE(server.WaitForStalled(1)) << "the transfer never stalled";
    const std::vector<double> pings = Onsets(kPingHz);
    ASSERT_EQ(pings.size(), 3u);
    // The run starts within the first frames; its first ping 10 s later.
    EXPECT_NEAR(pings[0], 10.0, 0.1);
    EXPECT_NEAR(pings[1] - pings[0], 10.0, 0.02);
    EXPECT_NEAR(pings[2] - pings[1], 10.0, 0.02);
    EXPECT_TRUE(Onsets(kSuccessHz).empty());
    EXPECT_TRUE(Onsets(kErrorHz).empty());
    server.ReleaseStalls();
}

TEST_F(DownloadSoundsTest, ACompleteRunEndsWithTheSuccessClip) {
    OneVideo("stufe eins", [&](const std::string& path) { server.ServeBytes(path, "stufe eins"); });
    StartTheApp();
    ASSERT_TRUE(PlayUntilHeard(kSuccessHz, 30.0));
    Play(1.0);
    EXPECT_EQ(Onsets(kSuccessHz).size(), 1u);
    EXPECT_TRUE(Onsets(kErrorHz).empty());
}

TEST_F(DownloadSoundsTest, AFailedTransferSoundsTheErrorClip) {
    OneVideo("stufe eins", [&](const std::string& path) { server.ServeStatus(path, 404); });
    StartTheApp();
    ASSERT_TRUE(PlayUntilHeard(kErrorHz, 30.0));
    // Once per failed attempt; the next comes 2 s later.
    Play(1.0);
    EXPECT_EQ(Onsets(kErrorHz).size(), 1u);
    EXPECT_TRUE(Onsets(kSuccessHz).empty());
}

}  // namespace
}  // namespace obl::scenes
