/*
 * Renders blocks of a fixed size from the AudioBus and hands each to the sink, if there is one.
 * RenderOnce does this for both ways of driving it: the loop on the audio thread between Start and
 * Stop, or single RenderBlock calls from outside. Both fill the same buffer, so RenderBlock
 * refuses while the thread runs.
 */
#include "engine/AudioMixer.h"

#include <pthread.h>

#include <cstring>
#include <exception>
#include <string>

#include "engine/AudioBus.h"
#include "engine/Describe.h"
#include "engine/Log.h"

namespace obl {

namespace {

// One value out of range replaces the whole set: 44100 Hz with 12 channels becomes 48000 Hz
// stereo.
AudioMixer::Settings Checked(AudioMixer::Settings s) {
    const bool ok = s.sampleRate >= 8000 && s.sampleRate <= 384000 && s.channels >= 1 && s.channels <= 8 &&
                    s.blockFrames >= 16 && s.blockFrames <= 65536;
    if (ok) {
        return s;
    }
    Log::Warning("AudioMixer: settings out of range (rate " + std::to_string(s.sampleRate) + ", channels " +
                 std::to_string(s.channels) + ", block " + std::to_string(s.blockFrames) +
                 "); using 48000 Hz stereo in blocks of 480");
    return AudioMixer::Settings{};
}

}  // namespace

AudioMixer::AudioMixer(std::unique_ptr<AudioSink> sink, Settings settings)
    : _sink(std::move(sink)), _settings(Checked(settings)) {
    _block.resize(static_cast<std::size_t>(_settings.blockFrames) * static_cast<std::size_t>(_settings.channels));
    // Attached from construction on, not from Start, so MixerAttached is already true before the
    // first block.
    AudioBus::AttachMixer();
}

AudioMixer::~AudioMixer() {
    // Joins first: destroying a joinable std::thread ends the process, and the thread uses this
    // object's members.
    Stop();
    AudioBus::DetachMixer();
}

bool AudioMixer::Start() {
    if (running()) {
        return true;
    }
    // Cleared before the thread exists; left set by an earlier Stop, it would end the new loop at
    // once.
    _stop.store(false);
    try {
        _thread = std::thread([this] { RunThread(); });
    } catch (...) {
        Log::Error("AudioMixer: the audio thread did not start: " + Describe(std::current_exception()));
        return false;
    }
    return true;
}

void AudioMixer::Stop() {
    if (!running()) {
        return;
    }
    _stop.store(true);
    // The flag is read only between blocks, so this waits for the current block and the sink's
    // Finish.
    _thread.join();
}

bool AudioMixer::RenderBlock() {
    if (running()) {
        return false;
    }
    RenderOnce();
    return true;
}

void AudioMixer::RenderOnce() {
    const auto started = std::chrono::steady_clock::now();
    AudioBus::Render(_block, _settings.channels, _settings.sampleRate);
    // Measured before Write, so time spent in the sink does not count, but waiting for the bus
    // lock does.
    Measure(std::chrono::steady_clock::now() - started);
    if (_sink) {
        _sink->Write(_block, _settings.channels, _settings.sampleRate);
    }
    _blocks.fetch_add(1);
}

void AudioMixer::Measure(std::chrono::steady_clock::duration toSink) {
    const std::int64_t took = std::chrono::duration_cast<std::chrono::nanoseconds>(toSink).count();
    // Only this thread writes it.
    if (took > _worstToSinkNanos.load(std::memory_order_relaxed)) {
        _worstToSinkNanos.store(took, std::memory_order_relaxed);
    }
}

AudioMixer::Timing AudioMixer::timing() const {
    // Three separate reads, not one snapshot: a block may finish between them.
    return {_blocks.load(), _sink ? _sink->lateBlocks() : 0, std::chrono::nanoseconds(_worstToSinkNanos.load())};
}

void AudioMixer::RunThread() {
    // The call returns its error number instead of setting errno; a missing name does not stop the
    // sound.
    if (const int rc = pthread_setname_np(pthread_self(), "Audio"); rc != 0) {
        Log::Warning(std::string("AudioMixer: could not name the audio thread: ") + std::strerror(rc));
    }
    try {
        // The loop has no wait of its own; the sink's Write sets its pace.
        while (!_stop.load()) {
            RenderOnce();
        }
        if (_sink) {
            _sink->Finish();
        }
    } catch (...) {
        // Nothing may escape the thread: that would end the process.
        Log::Error("AudioMixer: the audio thread ended: " + Describe(std::current_exception()));
    }
}

}  // namespace obl
