#pragma once
// The mixer's blocks to the system's sound output through SDL2. Write queues
// a block and waits until the device holds at most one block besides the
// one it plays, which paces the mixer to the device's clock. Only SDL's
// audio subsystem is started and stopped here (counted by SDL), so a window
// on SDL's video subsystem lives on beside it.
//
// Open and the destructor: main thread. Write: the audio thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "base/Result.h"
#include "engine/AudioSink.h"
#include "engine/NullAudioSink.h"
#include "media/audio/AudioOutput.h"

namespace obl::media {

class SdlAudioSink final : public AudioSink {
public:
    /// Opens the output device `name` (the system's default when absent)
    /// for float blocks of `blockFrames` frames of `channels` at `sampleRate`.
    [[nodiscard]] static Result<std::unique_ptr<SdlAudioSink>> Open(const std::optional<std::string>& name,
                                                                    int channels, int sampleRate, int blockFrames);
    /// Open as the run's sound output takes it (AudioOutput::DeviceOpener).
    [[nodiscard]] static Result<AudioOutput::Device> OpenDevice(const std::optional<std::string>& name,
                                                                const AudioMixer::Settings& settings);
    ~SdlAudioSink() override;
    SdlAudioSink(const SdlAudioSink&) = delete;
    SdlAudioSink& operator=(const SdlAudioSink&) = delete;

    void Write(std::span<const float> block, int channels, int sampleRate) override;
    /// Blocks that found the device's queue empty.
    std::uint64_t lateBlocks() const override;

    /// Which device, with SDL's driver.
    const std::string& description() const { return _description; }

private:
    SdlAudioSink(std::uint32_t device, std::string description, std::uint32_t blockBytes);
    bool WaitForRoom(std::uint32_t bytes);

    std::uint32_t _device;
    std::string _description;
    std::uint32_t _blockBytes;
    // Audio thread: once the device stopped taking sound, blocks are paced
    // without it.
    bool _lost = false;
    bool _started = false;
    std::atomic<std::uint64_t> _late{0};
    NullAudioSink _pace;
};

}  // namespace obl::media
