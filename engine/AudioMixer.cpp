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
    _blockLength = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(static_cast<double>(_settings.blockFrames) / _settings.sampleRate));
    AudioBus::AttachMixer();
}

AudioMixer::~AudioMixer() {
    Stop();
    AudioBus::DetachMixer();
}

bool AudioMixer::Start() {
    if (running()) {
        return true;
    }
    _stop.store(false);
    // The thread hands over blocks at the output's pace from its first one on.
    _reckoning = false;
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
    Reckon(started, std::chrono::steady_clock::now());
    if (_sink) {
        _sink->Write(_block, _settings.channels, _settings.sampleRate);
    }
    _blocks.fetch_add(1);
}

void AudioMixer::Reckon(std::chrono::steady_clock::time_point started, std::chrono::steady_clock::time_point handed) {
    const std::int64_t took = std::chrono::duration_cast<std::chrono::nanoseconds>(handed - started).count();
    if (took > _worstToSinkNanos.load(std::memory_order_relaxed)) {
        _worstToSinkNanos.store(took, std::memory_order_relaxed);
    }
    const std::uint64_t block = _blocks.load(std::memory_order_relaxed);
    if (_reckoning) {
        const auto due = _reckonedFrom + _blockLength * static_cast<std::int64_t>(block - _reckonedBlocks);
        if (handed <= due) {
            return;
        }
        _lateBlocks.fetch_add(1, std::memory_order_relaxed);
    }
    _reckoning = true;
    _reckonedFrom = handed;
    _reckonedBlocks = block;
}

AudioMixer::Timing AudioMixer::timing() const {
    return {_blocks.load(), _lateBlocks.load(), std::chrono::nanoseconds(_worstToSinkNanos.load())};
}

void AudioMixer::RunThread() {
    if (const int rc = pthread_setname_np(pthread_self(), "Audio"); rc != 0) {
        Log::Warning(std::string("AudioMixer: could not name the audio thread: ") + std::strerror(rc));
    }
    try {
        while (!_stop.load()) {
            RenderOnce();
        }
    } catch (...) {
        // Nothing may escape the thread: that would end the process.
        Log::Error("AudioMixer: the audio thread ended: " + Describe(std::current_exception()));
    }
}

}  // namespace obl
