#pragma once
// The host's audio output: a thread named "Audio" that renders fixed-size
// interleaved blocks from AudioBus (every playing source mixed, then the
// filter components) and hands them to a sink, which paces it. While a mixer
// exists, sources advance with its output instead of per frame.
//
// Tests may instead pump it on their own thread with RenderBlock, without
// starting the thread. One mixer per process. Start/Stop/RenderBlock: main
// thread (or the test's); the destructor stops the thread.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "engine/AudioSink.h"

namespace obl {

class AudioMixer {
public:
    struct Settings {
        int sampleRate = 48000;
        /// Output channels; sources fill the first two (or the one).
        int channels = 2;
        /// Frames per block (10 ms at 48 kHz).
        int blockFrames = 480;
    };

    /// Out-of-range settings are replaced by the defaults (warning logged).
    explicit AudioMixer(std::unique_ptr<AudioSink> sink, Settings settings);
    explicit AudioMixer(std::unique_ptr<AudioSink> sink) : AudioMixer(std::move(sink), Settings{}) {}
    ~AudioMixer();
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    const Settings& settings() const { return _settings; }

    /// Starts the audio thread; false (error logged) when it could not start.
    /// True at once when it already runs.
    bool Start();
    /// Stops and joins the audio thread; no-op when it does not run.
    void Stop();
    bool running() const { return _thread.joinable(); }

    /// Renders one block on the calling thread and writes it to the sink.
    /// Refused (false) while the audio thread runs.
    bool RenderBlock();
    /// Blocks rendered so far, by the thread or by RenderBlock.
    std::uint64_t blocksRendered() const { return _blocks.load(); }

    /// How the blocks kept their deadlines: blocks rendered, blocks the sink
    /// found late, and the longest time from a block's start to its handing
    /// to the sink.
    struct Timing {
        std::uint64_t blocks = 0;
        std::uint64_t lateBlocks = 0;
        std::chrono::nanoseconds worstToSink{0};
    };
    /// Any thread.
    Timing timing() const;
    /// Whether the sink lost sound it was given (see AudioSink::failed).
    bool sinkFailed() const { return _sink && _sink->failed(); }

private:
    void RunThread();
    void RenderOnce();
    void Measure(std::chrono::steady_clock::duration toSink);

    std::unique_ptr<AudioSink> _sink;
    Settings _settings;
    std::vector<float> _block;
    std::atomic<bool> _stop{false};
    std::atomic<std::uint64_t> _blocks{0};
    std::atomic<std::int64_t> _worstToSinkNanos{0};
    std::thread _thread;
};

}  // namespace obl
