/*
 * Stores the samples in one buffer whose size is fixed at creation, and lets callers copy ranges
 * in and out or mix the sound into an output block. SetData and GetData pass through Fits before
 * they copy under the lock. MixInto holds the lock for the whole block, reading with FrameAt and
 * stepping with Advance. The play position belongs to the caller, so several players can share one
 * clip.
 */
#include "engine/AudioClip.h"

#include <cmath>

#include "engine/Log.h"

namespace obl {

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, int lengthSamples, int channels, int frequency,
                                             bool stream) {
    // Later code relies on this check: Fits divides by the channel count, and MixInto takes the
    // last frame as _samples - 1.
    if (lengthSamples <= 0 || channels <= 0 || frequency <= 0) {
        Log::Error("AudioClip '" + name + "' not created: length " + std::to_string(lengthSamples) + ", channels " +
                   std::to_string(channels) + " and frequency " + std::to_string(frequency) + " must be positive");
        return nullptr;
    }
    // The constructor is private, so std::make_shared could not reach it.
    return std::shared_ptr<AudioClip>(new AudioClip(std::move(name), lengthSamples, channels, frequency, stream));
}

AudioClip::AudioClip(std::string name, int lengthSamples, int channels, int frequency, bool stream)
    : _name(std::move(name))
    , _channels(channels)
    , _frequency(frequency)
    , _samples(lengthSamples)
    , _stream(stream)
    , _data(static_cast<std::size_t>(lengthSamples) * static_cast<std::size_t>(channels), 0.0f) {}

bool AudioClip::Fits(std::size_t count, int offsetSamples, const char* what) const {
    const auto channels = static_cast<std::size_t>(_channels);
    // The offset is checked first, so the subtraction below cannot go negative before its cast. A
    // stereo clip of 100 samples takes at most 20 values at offset 90; 22 would be 11 frames and
    // is refused. Offset 100 passes only with no data.
    const bool ok = offsetSamples >= 0 && offsetSamples <= _samples && count % channels == 0 &&
                    count / channels <= static_cast<std::size_t>(_samples - offsetSamples);
    if (!ok) {
        Log::Error("AudioClip '" + _name + "': " + what + " of " + std::to_string(count) + " values at sample " +
                   std::to_string(offsetSamples) + " does not fit " + std::to_string(_samples) + " samples of " +
                   std::to_string(_channels) + " channel(s)");
    }
    return ok;
}

bool AudioClip::SetData(std::span<const float> data, int offsetSamples) {
    if (!Fits(data.size(), offsetSamples, "SetData")) {
        return false;
    }
    std::lock_guard lock(_mutex);
    // The offset counts frames, hence the factor; widening it first keeps the product from
    // overflowing int.
    std::copy(data.begin(), data.end(), _data.begin() + static_cast<std::ptrdiff_t>(offsetSamples) * _channels);
    return true;
}

bool AudioClip::GetData(std::span<float> data, int offsetSamples) const {
    if (!Fits(data.size(), offsetSamples, "GetData")) {
        return false;
    }
    std::lock_guard lock(_mutex);
    const auto begin = _data.begin() + static_cast<std::ptrdiff_t>(offsetSamples) * _channels;
    std::copy(begin, begin + static_cast<std::ptrdiff_t>(data.size()), data.begin());
    return true;
}

// Does no range check: `frame` must be below _samples.
void AudioClip::FrameAt(std::size_t frame, float& left, float& right) const {
    const std::size_t at = frame * static_cast<std::size_t>(_channels);
    left = _data[at];
    right = _channels > 1 ? _data[at + 1] : left;
}

// Takes no lock, as it reads only the fixed length; MixInto calls it with the mutex held.
bool AudioClip::Advance(double& position, double frames, bool loop) const {
    position += frames;
    if (position < _samples) {
        return true;
    }
    if (!loop) {
        return false;
    }
    // Keeps the overshoot, so a loop stays in time: with 100 samples, 99.5 + 1.5 gives 101 and
    // wraps to 1.0. Steps longer than the clip wrap too.
    position = std::fmod(position, static_cast<double>(_samples));
    return true;
}

bool AudioClip::MixInto(std::span<float> block, int channels, double& position, double step, float gain,
                        bool loop) const {
    if (channels <= 0) {
        return true;
    }
    std::lock_guard lock(_mutex);
    const auto out = static_cast<std::size_t>(channels);
    const auto last = static_cast<std::size_t>(_samples - 1);
    for (std::size_t i = 0; i + out <= block.size(); i += out) {
        // The caller's position may already lie at or past the end; advancing by zero wraps it or
        // stops before FrameAt would read outside the buffer.
        if (position >= _samples && !Advance(position, 0.0, loop)) {
            return false;
        }
        const auto frame = static_cast<std::size_t>(position);
        const auto t = static_cast<float>(position - static_cast<double>(frame));
        // The frame after the last is the first one when looping, else silence.
        float l0, r0, l1 = 0.0f, r1 = 0.0f;
        FrameAt(frame, l0, r0);
        if (frame < last) {
            FrameAt(frame + 1, l1, r1);
        } else if (loop) {
            FrameAt(0, l1, r1);
        }
        // At position 2.25, t is 0.25: values 0.4 and 0.8 give 0.5 before the gain.
        const float left = (l0 + (l1 - l0) * t) * gain;
        const float right = (r0 + (r1 - r0) * t) * gain;
        if (channels == 1) {
            // Halving keeps a mono clip at its own level, since both sides carry the same value.
            block[i] += 0.5f * (left + right);
        } else {
            block[i] += left;
            block[i + 1] += right;
        }
        if (!Advance(position, step, loop)) {
            return false;
        }
    }
    return true;
}

}  // namespace obl
