#include "engine/AudioLimiter.h"

#include <algorithm>
#include <cmath>

namespace obl {

namespace {

float Decibels(float linear) { return 20.0f * std::log10(linear); }

const float kCeilingDecibels = Decibels(AudioLimiter::kCeiling);

}  // namespace

float AudioLimiter::GainFor(float level) {
    // Below the knee the gain is exactly 1: quiet sound passes bit for bit.
    static const float kKneeStart = kCeilingDecibels - kKneeDecibels / 2.0f;
    static const float kKneeStartLinear = std::pow(10.0f, kKneeStart / 20.0f);
    if (level <= kKneeStartLinear) {
        return 1.0f;
    }
    const float in = Decibels(level);
    float out = kCeilingDecibels;
    if (in < kCeilingDecibels + kKneeDecibels / 2.0f) {
        const float over = in - kKneeStart;
        out = in - over * over / (2.0f * kKneeDecibels);
    }
    return std::pow(10.0f, (out - in) / 20.0f);
}

void AudioLimiter::Reset() { _level = 0.0f; }

void AudioLimiter::Process(std::span<float> block, int channels, int sampleRate) {
    if (channels <= 0) {
        return;
    }
    if (sampleRate != _rate) {
        _rate = sampleRate;
        _release = std::exp(-1.0f / (kReleaseSeconds * static_cast<float>(std::max(1, sampleRate))));
    }
    const std::size_t frameSize = static_cast<std::size_t>(channels);
    for (std::size_t i = 0; i + frameSize <= block.size(); i += frameSize) {
        float peak = 0.0f;
        for (std::size_t c = 0; c < frameSize; ++c) {
            float& s = block[i + c];
            if (!std::isfinite(s)) {
                s = 0.0f;
            }
            peak = std::max(peak, std::abs(s));
        }
        // The level is never below this frame's peak, so level × gain bounds
        // every sample of it by the ceiling.
        _level = std::max(peak, _level * _release);
        // Long silence would otherwise decay the level into denormals.
        if (_level < 1e-20f) {
            _level = 0.0f;
        }
        const float gain = GainFor(_level);
        if (gain == 1.0f) {
            continue;
        }
        for (std::size_t c = 0; c < frameSize; ++c) {
            block[i + c] *= gain;
        }
    }
    // A partial frame at the end (never from the mixer) gets the last gain's bound by clamping.
    for (std::size_t i = block.size() - block.size() % frameSize; i < block.size(); ++i) {
        block[i] = std::isfinite(block[i]) ? std::clamp(block[i], -kCeiling, kCeiling) : 0.0f;
    }
}

}  // namespace obl
