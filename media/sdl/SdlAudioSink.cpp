/*
 * Opens an SDL playback device and feeds it float blocks by queueing them; the wait after each
 * queued block sets the caller's pace. Open constructs the sink last, once the device runs, so the
 * sink takes over one open device and one count on SDL's audio subsystem, and its destructor gives
 * both back. When queueing fails or the queue stops draining, Write turns to the null sink for
 * good.
 */
#include "media/sdl/SdlAudioSink.h"

#include <SDL.h>

#include <chrono>
#include <thread>
#include <utility>

#include "engine/Log.h"

namespace obl::media {

namespace {

std::string SdlError() {
    const char* text = SDL_GetError();
    std::string reason = text && *text ? text : "no reason given";
    // Its sentences end in a full stop; ours go on after the reason.
    if (reason.ends_with('.')) {
        reason.pop_back();
    }
    return reason;
}

}  // namespace

Result<std::unique_ptr<SdlAudioSink>> SdlAudioSink::Open(const std::optional<std::string>& name, int channels,
                                                         int sampleRate, int blockFrames) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return Unexpected("SDL has no sound output: " + SdlError());
    }
    SDL_AudioSpec want{};
    want.freq = sampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = static_cast<Uint8>(channels);
    want.samples = static_cast<Uint16>(blockFrames);
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts whatever the device wants.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(name ? name->c_str() : nullptr, 0, &want, &have, 0);
    if (device == 0) {
        std::string reason = (name ? "the sound device \"" + *name + "\" could not be opened: "
                                   : std::string("no sound device could be opened: ")) +
                             SdlError();
        // Undoes the init above. The reason is built first, since shutting down may overwrite
        // SDL's error text.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return Unexpected(std::move(reason));
    }
    const char* driver = SDL_GetCurrentAudioDriver();
    std::string description = (name ? "the sound device \"" + *name + "\"" : std::string("the default sound device")) +
                              " (" + (driver ? driver : "unknown driver") + ")";
    // The requested format holds because no changes were allowed, at 4 bytes a float: 512 frames
    // of 2 channels make 4096 bytes.
    const auto blockBytes = static_cast<std::uint32_t>(blockFrames) * static_cast<std::uint32_t>(channels) * 4u;
    // SDL opens devices paused. Left so, the second block would overfill the queue and the sink
    // would give the device up.
    SDL_PauseAudioDevice(device, 0);
    return std::unique_ptr<SdlAudioSink>(new SdlAudioSink(device, std::move(description), blockBytes));
}

Result<AudioOutput::Device> SdlAudioSink::OpenDevice(const std::optional<std::string>& name,
                                                     const AudioMixer::Settings& settings) {
    auto sink = OBL_TRY(Open(name, settings.channels, settings.sampleRate, settings.blockFrames));
    // Copied before the sink is moved from, after which the pointer is null.
    std::string description = sink->description();
    return AudioOutput::Device{std::move(sink), std::move(description)};
}

SdlAudioSink::SdlAudioSink(std::uint32_t device, std::string description, std::uint32_t blockBytes)
    : _device(device), _description(std::move(description)), _blockBytes(blockBytes) {}

SdlAudioSink::~SdlAudioSink() {
    SDL_CloseAudioDevice(_device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlAudioSink::WaitForRoom(std::uint32_t bytes) {
    using namespace std::chrono;
    // A device that takes nothing for this long has gone (unplugged, stopped).
    const auto giveUp = steady_clock::now() + milliseconds(500);
    while (SDL_GetQueuedAudioSize(_device) > bytes) {
        if (SDL_GetAudioDeviceStatus(_device) != SDL_AUDIO_PLAYING || steady_clock::now() > giveUp) {
            return false;
        }
        std::this_thread::sleep_for(microseconds(500));
    }
    return true;
}

void SdlAudioSink::Write(std::span<const float> block, int channels, int sampleRate) {
    if (_lost) {
        _pace.Write(block, channels, sampleRate);
        return;
    }
    // The first block finds the queue empty by nature, so exchange returns false for it and it is
    // not counted as late.
    if (std::exchange(_started, true) && SDL_GetQueuedAudioSize(_device) == 0) {
        _late.fetch_add(1, std::memory_order_relaxed);
    }
    const auto bytes = static_cast<Uint32>(block.size() * sizeof(float));
    // With 4096-byte blocks, a queue at its limit rises to 8192 and the call returns once it is
    // back at 4096 or less.
    if (SDL_QueueAudio(_device, block.data(), bytes) != 0 || !WaitForRoom(_blockBytes)) {
        Log::Error("Audio output: " + _description + " stopped taking sound; playing on without it");
        SDL_ClearQueuedAudio(_device);
        _lost = true;
    }
}

std::uint64_t SdlAudioSink::lateBlocks() const { return _late.load(std::memory_order_relaxed) + _pace.lateBlocks(); }

}  // namespace obl::media
