#pragma once
// Sound that arrives while it plays, such as a video's sound track as it
// falls due: a bounded queue of interleaved frames, filled on one thread (the
// main thread) and drained on another (the audio thread), without a lock.
//
// Neither side ever waits. What does not fit is dropped and counted. When
// too little has arrived for a block, the rest of the block is silence and
// playing resumes once a little has gathered again: sound handed over once
// per frame would otherwise stutter at every block whose frame came late. A
// last bit shorter than that still plays, after the same wait.
//
// Push and Clear: the producing thread only. MixInto: the consuming thread
// only (AudioBus calls it under its lock). The counters: any thread.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace obl {

class AudioStream {
public:
    struct Settings {
        int channels = 2;
        int sampleRate = 48000;
        /// How much sound the queue holds at most.
        double capacitySeconds = 0.5;
        /// How much gathers before playing starts or resumes after running dry.
        double primeSeconds = 0.04;
    };

    /// Out-of-range settings are replaced by the defaults.
    explicit AudioStream(Settings settings);
    AudioStream() : AudioStream(Settings{}) {}
    AudioStream(const AudioStream&) = delete;
    AudioStream& operator=(const AudioStream&) = delete;

    int channels() const { return _channels; }
    int sampleRate() const { return _rate; }

    /// Appends the whole frames of interleaved `samples` (a partial frame at
    /// the end is ignored); returns the frames taken, fewer when full.
    std::size_t Push(std::span<const float> samples);
    /// Drops what is queued and has not played yet (a jump, a stop).
    void Clear();

    /// Adds the queued sound times `gain` into `block` (interleaved,
    /// `channels` per frame, at `sampleRate`), consuming what it plays. Mono
    /// goes to both sides, the first two channels to the first two outputs
    /// (summed for a mono output). No allocation.
    void MixInto(std::span<float> block, int channels, int sampleRate, float gain);

    /// Frames pushed and not yet played (or cleared).
    std::size_t queuedFrames() const;
    /// Frames that found no room.
    std::uint64_t framesDropped() const { return _dropped.load(std::memory_order_relaxed); }
    /// Blocks in which playing ran dry.
    std::uint64_t underruns() const { return _underruns.load(std::memory_order_relaxed); }

private:
    void ApplyClear();
    // Whether this block plays, after the wait for enough sound.
    bool ReadyToPlay(std::uint64_t available, std::size_t blockFrames);
    void FrameAt(std::uint64_t frame, float& left, float& right) const;

    int _channels;
    int _rate;
    std::size_t _capacity;  // frames
    std::size_t _primeFrames;
    std::vector<float> _ring;
    // Frame counts since the start, never wrapping in practice. The producer
    // publishes written frames with release, the consumer freed ones likewise.
    std::atomic<std::uint64_t> _written{0};
    std::atomic<std::uint64_t> _read{0};
    // Set by Clear: everything before it is skipped by the consumer.
    std::atomic<std::uint64_t> _discardTo{0};
    std::atomic<std::uint64_t> _dropped{0};
    std::atomic<std::uint64_t> _underruns{0};
    // Consumer only.
    bool _playing = false;
    std::size_t _waited = 0;  // output frames waited with too little queued
    double _phase = 0.0;      // fraction of a stream frame, when resampling
};

}  // namespace obl
