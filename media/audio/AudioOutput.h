#pragma once
// The sound of a run: the engine's mixer at 48 kHz stereo in blocks of 10 ms
// on its audio thread, into the output the command line chose: no device
// (the default, paced to real time all the same), a WAV file, or the
// system's sound device, which falls back to no device with an error when
// none can be opened. The host says how its device is opened (SDL's on the
// desktop), so this knows no sound system. At the end it logs how the blocks
// kept their deadlines.
//
// Main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/Result.h"
#include "engine/AudioMixer.h"

namespace obl::media {

class AudioOutput {
public:
    static constexpr AudioMixer::Settings MixerSettings{.sampleRate = 48000, .channels = 2, .blockFrames = 480};

    /// An open sound device and how the log names it.
    struct Device {
        std::unique_ptr<AudioSink> sink;
        std::string description;
    };
    /// Opens the device `name` (the system's default when absent) for blocks
    /// in `settings`, or says why it cannot.
    using DeviceOpener =
        std::function<Result<Device>(const std::optional<std::string>& name, const AudioMixer::Settings& settings)>;

    struct Choice {
        /// A 32-bit float WAV of what left the filters.
        std::optional<std::string> wavFile{};
        /// The system's sound output, on `deviceName` or its default.
        bool device = false;
        std::optional<std::string> deviceName{};
        /// The host's way to the device; without one a device is never there.
        DeviceOpener openDevice{};
    };

    /// The running output, or why not (the WAV file cannot be made, no audio
    /// thread).
    [[nodiscard]] static Result<std::unique_ptr<AudioOutput>> Start(const Choice& choice);
    /// Stops the audio thread (the WAV file is finished on it) and logs the
    /// blocks' timing.
    ~AudioOutput();
    /// Stops the audio thread as the destructor does; false when the
    /// requested output could not be written whole.
    [[nodiscard]] bool Stop();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    const AudioMixer& mixer() const { return *_mixer; }

private:
    AudioOutput(std::unique_ptr<AudioSink> sink, std::string description);

    std::unique_ptr<AudioMixer> _mixer;
    std::string _description;
};

}  // namespace obl::media
