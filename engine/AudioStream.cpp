/*
 * A ring buffer between one producer and one consumer, coordinated by frame counters that only
 * grow; a counter modulo the capacity gives the ring slot. Push copies samples in and then
 * advances _written, while MixInto reads them and then advances _read, so neither touches frames
 * the other still owns. Clear moves no data: it leaves a mark that the consumer applies at its
 * next block. ReadyToPlay holds playback back until enough has gathered, both at the start and
 * after running dry.
 */
#include "engine/AudioStream.h"

#include <algorithm>
#include <cmath>

namespace obl {

namespace {

AudioStream::Settings Checked(AudioStream::Settings s) {
    const bool ok = s.channels >= 1 && s.channels <= 8 && s.sampleRate >= 8000 && s.sampleRate <= 384000 &&
                    s.capacitySeconds >= 0.01 && s.capacitySeconds <= 10.0 && s.primeSeconds >= 0.0 &&
                    s.primeSeconds < s.capacitySeconds;
    // One bad value discards the whole set, so valid fields are not mixed with defaults that may
    // not fit them.
    return ok ? s : AudioStream::Settings{};
}

}  // namespace

AudioStream::AudioStream(Settings settings) {
    const Settings s = Checked(settings);
    _channels = s.channels;
    _rate = s.sampleRate;
    _capacity = static_cast<std::size_t>(std::ceil(s.capacitySeconds * s.sampleRate));
    _primeFrames = static_cast<std::size_t>(std::ceil(s.primeSeconds * s.sampleRate));
    _ring.resize(_capacity * static_cast<std::size_t>(_channels));
}

std::size_t AudioStream::Push(std::span<const float> samples) {
    const auto channels = static_cast<std::size_t>(_channels);
    const std::size_t frames = samples.size() / channels;
    const std::uint64_t written = _written.load(std::memory_order_relaxed);
    const std::uint64_t read = _read.load(std::memory_order_acquire);
    // Cleared frames still occupy room until the consumer's next MixInto moves _read past them.
    const std::size_t room = _capacity - static_cast<std::size_t>(written - read);
    const std::size_t taken = std::min(frames, room);
    // Up to two pieces: to the end of the ring, then from its start.
    const std::size_t at = static_cast<std::size_t>(written % _capacity);
    // With a capacity of 24000 and a write slot of 23900, 480 frames split into 100 at the end and
    // 380 at the start.
    const std::size_t first = std::min(taken, _capacity - at);
    std::copy_n(samples.begin(), first * channels, _ring.begin() + static_cast<std::ptrdiff_t>(at * channels));
    std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(first * channels), (taken - first) * channels,
                _ring.begin());
    // Must follow the copies: the release store makes the samples visible to a consumer that
    // acquires the new count.
    _written.store(written + taken, std::memory_order_release);
    if (taken < frames) {
        _dropped.fetch_add(frames - taken, std::memory_order_relaxed);
    }
    return taken;
}

void AudioStream::Clear() { _discardTo.store(_written.load(std::memory_order_relaxed), std::memory_order_release); }

std::size_t AudioStream::queuedFrames() const {
    // The later of the two marks counts, so cleared frames stop being reported before the consumer
    // has skipped them.
    const std::uint64_t read =
        std::max(_read.load(std::memory_order_acquire), _discardTo.load(std::memory_order_acquire));
    const std::uint64_t written = _written.load(std::memory_order_acquire);
    return written > read ? static_cast<std::size_t>(written - read) : 0;
}

void AudioStream::ApplyClear() {
    const std::uint64_t discardTo = _discardTo.load(std::memory_order_acquire);
    // The mark is never reset; once _read has reached it, it has no further effect.
    if (discardTo <= _read.load(std::memory_order_relaxed)) {
        return;
    }
    _read.store(discardTo, std::memory_order_release);
    _playing = false;
    _waited = 0;
    _phase = 0.0;
}

bool AudioStream::ReadyToPlay(std::uint64_t available, std::size_t blockFrames) {
    if (_playing) {
        return true;
    }
    if (available == 0) {
        _waited = 0;
        return false;
    }
    // The second test lets a short tail play. With 1920 prime frames and 480-frame blocks, 300
    // queued frames stay silent for four blocks and play in the fifth.
    if (available >= _primeFrames || _waited >= _primeFrames) {
        _playing = true;
        _waited = 0;
        return true;
    }
    _waited += blockFrames;
    return false;
}

void AudioStream::FrameAt(std::uint64_t frame, float& left, float& right) const {
    const std::size_t at = static_cast<std::size_t>(frame % _capacity) * static_cast<std::size_t>(_channels);
    left = _ring[at];
    right = _channels > 1 ? _ring[at + 1] : left;
}

void AudioStream::MixInto(std::span<float> block, int channels, int sampleRate, float gain) {
    if (channels <= 0 || sampleRate <= 0) {
        return;
    }
    ApplyClear();
    const auto out = static_cast<std::size_t>(channels);
    const std::size_t blockFrames = block.size() / out;
    const std::uint64_t read = _read.load(std::memory_order_relaxed);
    const std::uint64_t available = _written.load(std::memory_order_acquire) - read;
    if (!ReadyToPlay(available, blockFrames)) {
        return;
    }
    const double step = static_cast<double>(_rate) / sampleRate;
    double position = _phase;
    for (std::size_t i = 0; i + out <= block.size(); i += out) {
        const auto offset = static_cast<std::uint64_t>(position);
        // Running dry leaves the rest of the block untouched and makes the next block wait for
        // priming again.
        if (offset >= available) {
            _playing = false;
            _underruns.fetch_add(1, std::memory_order_relaxed);
            break;
        }
        float left, right;
        FrameAt(read + offset, left, right);
        if (channels == 1) {
            block[i] += 0.5f * (left + right) * gain;
        } else {
            block[i] += left * gain;
            block[i + 1] += right * gain;
        }
        position += step;
    }
    // At step 1.5, three output frames from phase 0 read offsets 0, 1 and 3 and end at 4.5: 4
    // frames are consumed and 0.5 carries over. The minimum keeps _read from passing _written when
    // the last step overshoots.
    const std::uint64_t consumed = std::min(static_cast<std::uint64_t>(position), available);
    _phase = _playing ? position - static_cast<double>(consumed) : 0.0;
    _read.store(read + consumed, std::memory_order_release);
}

}  // namespace obl
