/*
 * Once per frame the main thread notes whether a listed voice is playing, and the audio filter
 * then moves its gain step by step toward the matching level.
 */
#include "stoves/SoundDucking.h"

#include <algorithm>

#include "engine/AudioSource.h"

namespace obl {

namespace {

// The mixer's rate; a filter is not told it.
constexpr float kSampleRate = 48000.0f;

}  // namespace

void SoundDucking::LateUpdate() {
    const bool speaks = std::any_of(voices.begin(), voices.end(), [](const Ref<AudioSource>& voice) {
        const AudioSource* source = voice.Get();
        return source && source->isPlaying();
    });
    _ducked.store(speaks, std::memory_order_relaxed);
}

void SoundDucking::OnAudioFilterRead(std::span<float> data, int channels) {
    if (channels <= 0) {
        return;
    }
    const float target = _ducked.load(std::memory_order_relaxed) ? kDuckedGain : 1.0f;
    // About 0.684 / (0.05 * 48000) = 0.000285 per frame, so a full swing takes 2400 frames.
    const float step = (1.0f - kDuckedGain) / (kRampSeconds * kSampleRate);
    for (std::size_t frame = 0; frame + static_cast<std::size_t>(channels) <= data.size();
         frame += static_cast<std::size_t>(channels)) {
        // Clamping at the target keeps the gain from overshooting; once there, it stays put.
        _gain = _gain < target ? std::min(target, _gain + step) : std::max(target, _gain - step);
        for (int c = 0; c < channels; ++c) {
            data[frame + static_cast<std::size_t>(c)] *= _gain;
        }
    }
}

}  // namespace obl
