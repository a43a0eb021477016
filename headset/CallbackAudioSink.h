#pragma once
// The mix's blocks into the platform glue's sound callback (obl_headset.h).

#include "engine/AudioSink.h"
#include "headset/obl_headset.h"

namespace obl::headset {

class CallbackAudioSink : public AudioSink {
public:
    CallbackAudioSink(obl_headset_sound_fn sound, void* user) : _sound(sound), _user(user) {}

    void Write(std::span<const float> block, int channels, int sampleRate) override {
        _sound(_user, block.data(), block.size() / static_cast<std::size_t>(channels), channels, sampleRate);
    }

private:
    obl_headset_sound_fn _sound;
    void* _user;
};

}  // namespace obl::headset
