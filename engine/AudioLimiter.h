#pragma once
// The last stage of the mix: keeps every sample within ±1.0 without
// clipping. Its level follows each frame's loudest channel at once and lets
// go over `releaseSeconds`, so the gain rises back smoothly after a peak
// instead of pumping on every syllable; the gain bends down gently from
// `kneeDecibels` below the ceiling, and sound below that passes untouched.
// All channels of a frame get the same gain, so the picture does not lean.
// A sample that is not a finite number leaves as silence and does not
// disturb the level. Audio thread only (AudioBus holds it under its lock).

#include <span>

namespace obl {

class AudioLimiter {
public:
    /// The loudest any sample leaves (about −0.3 dBFS).
    static constexpr float kCeiling = 0.966f;
    /// The knee's full width in dB, centred on the ceiling.
    static constexpr float kKneeDecibels = 6.0f;
    static constexpr float kReleaseSeconds = 0.15f;

    /// Forgets the level of earlier sound (a new output starts).
    void Reset();
    /// Limits the interleaved `block` in place.
    void Process(std::span<float> block, int channels, int sampleRate);

private:
    /// The gain for a level (linear, ≥ 0).
    static float GainFor(float level);

    float _level = 0.0f;
    int _rate = 0;
    float _release = 0.0f;
};

}  // namespace obl
