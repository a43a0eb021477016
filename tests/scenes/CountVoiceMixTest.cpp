// The count voice over the stoves' video, as the mix carries it: the stage's
// sound steps 10 dB down within 50 ms of the voice's start and comes back as
// gently once it has spoken. The voice's own clips are silent here, so what
// the mix holds is the video's share alone.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <span>
#include <vector>

#include "engine/AudioClip.h"
#include "engine/AudioMixer.h"
#include "engine/AudioSource.h"
#include "engine/Engine.h"
#include "engine/LogCapture.h"
#include "engine/SceneObject.h"
#include "stoves/GameManager.h"
#include "stoves/SoundDucking.h"
#include "stoves/StickCounter.h"
#include "tests/scenes/OfflineBuildScenes.h"
#include "tests/support/EngineFixture.h"

namespace obl::scenes {
namespace {

constexpr float kVideoLevel = 0.5f;

class LastBlock final : public AudioSink {
public:
    explicit LastBlock(std::vector<float>& last) : _last(last) {}
    void Write(std::span<const float> block, int, int) override { _last.assign(block.begin(), block.end()); }

private:
    std::vector<float>& _last;
};

class CountVoiceMixTest : public test::EngineTest {
protected:
    CountVoiceMixTest() {
        AddOfflineBuildScenes(engine());
        engine().LoadSceneImmediately(*engine().BuildIndexOf("Oefen"));
        mixer = std::make_unique<AudioMixer>(std::make_unique<LastBlock>(last));
        Step();
        // The first stage's video sounds at a steady level.
        video = engine().FindObject("Stufe1Video")->GetComponent<AudioSource>();
        auto clip = AudioClip::Create("Video", 48000, 1, 48000, false);
        clip->SetData(std::vector<float>(48000, kVideoLevel), 0);
        video->clip = clip;
        video->loop = true;
        video->volume = 1.0f;
        video->Play();
        voice = engine().FindObject("ZaehlstimmeKorb")->GetComponent<AudioSource>();
    }

    /// Frames and blocks side by side, 10 ms each.
    void Play(double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 100.0 + 0.5); ++i) {
            Step(0.01);
            mixer->RenderBlock();
        }
    }
    /// The video's level at the end of the last block.
    float Level() const { return last.empty() ? 0.0f : last[last.size() - 2]; }

    void CountOneStick() {
        GameManager& gm = *engine().FindObject("GameManager")->GetComponent<GameManager>();
        gm.basket->gameObject().SetActive(true);
        SceneObject& stick = gm.sticks[0]->gameObject();
        stick.SetActive(true);
        stick.transform().SetPosition(gm.basket->transform().position());
    }

    LogCapture log;
    std::vector<float> last;
    std::unique_ptr<AudioMixer> mixer;
    AudioSource* video = nullptr;
    AudioSource* voice = nullptr;
};

TEST_F(CountVoiceMixTest, TheVideoGivesWayTenDecibelsWhileTheCountSpeaks) {
    Play(0.2);
    EXPECT_NEAR(Level(), kVideoLevel, 1e-4f);
    CountOneStick();
    Play(0.02);
    ASSERT_TRUE(voice->isPlaying());
    // Halfway down the glide, not yet at its end.
    EXPECT_GT(Level(), kVideoLevel * SoundDucking::kDuckedGain + 0.02f);
    Play(0.06);
    EXPECT_NEAR(20.0f * std::log10(Level() / kVideoLevel), -10.0f, 0.1f);
    // The voice's clip lasts a second.
    Play(1.0);
    ASSERT_FALSE(voice->isPlaying());
    Play(0.08);
    EXPECT_NEAR(Level(), kVideoLevel, 1e-4f);
}

}  // namespace
}  // namespace obl::scenes
