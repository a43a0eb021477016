#pragma once
// Lowers the sound of the sources on its own object (a stage's video) by
// 10 dB while any of `voices` plays, so the count voice is heard over the
// video instead of under it; the other spoken clips stop the video's sound
// outright, which would be too much for a count of three short words. The
// gain glides over 50 ms each way, so the video neither clicks nor pumps.
//
// The decision is the main thread's, once per frame after all updates; the
// glide is the audio thread's, sample by sample, as the object's filter.
// They share one flag.

#include <atomic>
#include <span>
#include <vector>

#include "engine/Component.h"
#include "engine/Ref.h"

namespace obl {

class AudioSource;

class SoundDucking : public Component {
public:
    /// 10 dB down: 10^(-10/20).
    static constexpr float kDuckedGain = 0.31622777f;
    static constexpr float kRampSeconds = 0.05f;

    /// The voices the sound makes room for.
    std::vector<Ref<AudioSource>> voices;

    bool IsAudioFilter() const override { return true; }
    void OnAudioFilterRead(std::span<float> data, int channels) override;

protected:
    void LateUpdate() override;

private:
    // Written by the main thread, read by the audio thread; one flag, no
    // other data rides on it.
    std::atomic<bool> _ducked{false};
    /// The gain now applied; audio thread only.
    float _gain = 1.0f;
};

}  // namespace obl
