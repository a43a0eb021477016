// The end of the mix: loud sound is held within full scale without a hard
// clip, and sound below the knee passes untouched.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/AudioLimiter.h"
#include "engine/Math.h"

namespace obl {
namespace {

constexpr int kRate = 48000;

// Interleaved stereo: a 440 Hz sine of `peak` on both sides.
std::vector<float> Sine(float peak, int frames) {
    std::vector<float> out;
    for (int i = 0; i < frames; ++i) {
        const float s = peak * std::sin(2.0f * kPi * 440.0f * static_cast<float>(i) / kRate);
        out.push_back(s);
        out.push_back(s);
    }
    return out;
}

// Through the limiter in the mixer's blocks of 480 frames.
std::vector<float> Limited(std::vector<float> sound) {
    AudioLimiter limiter;
    for (std::size_t i = 0; i < sound.size(); i += 960) {
        const std::size_t n = std::min<std::size_t>(960, sound.size() - i);
        limiter.Process(std::span<float>(sound.data() + i, n), 2, kRate);
    }
    return sound;
}

float Peak(const std::vector<float>& sound) {
    float peak = 0.0f;
    for (float s : sound) {
        peak = std::max(peak, std::abs(s));
    }
    return peak;
}

TEST(AudioLimiterTest, LoudSoundStaysWithinFullScaleAndQuietSoundPassesUnchanged) {
    struct Case {
        float peak;
        float lowest;
        float highest;
    };
    // 0.5 is 6 dB below full scale: untouched (0.1 dB is 1.2 %).
    for (const Case& c : {Case{0.5f, 0.5f / 1.0116f, 0.5f * 1.0116f}, Case{3.0f, 0.9f, AudioLimiter::kCeiling + 1e-5f},
                          Case{1.02f, 0.85f, AudioLimiter::kCeiling + 1e-5f}}) {
        SCOPED_TRACE(c.peak);
        const std::vector<float> in = Sine(c.peak, kRate);
        const std::vector<float> out = Limited(in);
        EXPECT_LE(Peak(out), c.highest);
        // The last half second, once the level has settled.
        const std::vector<float> settled(out.begin() + static_cast<long>(out.size() / 2), out.end());
        EXPECT_GE(Peak(settled), c.lowest);
    }
}

TEST(AudioLimiterTest, SoundBelowTheKneeIsBitForBitTheSame) {
    const std::vector<float> in = Sine(0.5f, 4800);
    EXPECT_EQ(Limited(in), in);
}

// Not a hard clip: a loud sine keeps its shape, only smaller, so its
// samples near the peak are not flattened to one value.
TEST(AudioLimiterTest, ALoudSineIsScaledNotFlattened) {
    const std::vector<float> out = Limited(Sine(2.0f, kRate));
    const std::vector<float> settled(out.begin() + kRate, out.end());
    const float peak = Peak(settled);
    const auto atPeak =
        std::count_if(settled.begin(), settled.end(), [&](float s) { return std::abs(s) > peak - 1e-4f; });
    // A 440 Hz sine over half a second has 440 peaks on two channels; a clip would hold hundreds of samples at each.
    EXPECT_LT(atPeak, 440 * 2 * 4);
}

TEST(AudioLimiterTest, ASampleThatIsNoNumberLeavesAsSilenceAndDoesNotDisturbWhatFollows) {
    std::vector<float> in = Sine(0.5f, 960);
    in[10] = std::numeric_limits<float>::quiet_NaN();
    in[11] = std::numeric_limits<float>::infinity();
    const std::vector<float> out = Limited(in);
    EXPECT_EQ(out[10], 0.0f);
    EXPECT_EQ(out[11], 0.0f);
    for (std::size_t i = 12; i < out.size(); ++i) {
        ASSERT_EQ(out[i], in[i]) << i;
    }
}

}  // namespace
}  // namespace obl
