#pragma once
// The sound of a run: the engine's mixer at 48 kHz stereo in blocks of 10 ms
// on its audio thread, into the output the command line chose: no device
// (the default, paced to real time all the same), a WAV file, or the
// system's sound device, which falls back to no device with an error when
// none can be opened. At the end it logs how the blocks kept their deadlines.
//
// Main thread.

#include <memory>
#include <optional>
#include <string>

#include "engine/AudioMixer.h"

namespace obl::media {

class AudioOutput {
public:
    struct Wahl {
        /// A 32-bit float WAV of what left the filters.
        std::optional<std::string> wavFile{};
        /// The system's sound output, on `deviceName` or its default.
        bool device = false;
        std::optional<std::string> deviceName{};
    };
    struct Gestartet {
        std::unique_ptr<AudioOutput> ausgabe;
        /// Why not (the WAV file cannot be made, no audio thread), when
        /// `ausgabe` is empty.
        std::string fehler;
    };

    static constexpr AudioMixer::Settings Einstellungen{.sampleRate = 48000, .channels = 2, .blockFrames = 480};

    [[nodiscard]] static Gestartet Start(const Wahl& wahl);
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
    AudioOutput(std::unique_ptr<AudioSink> sink, std::string beschreibung);

    std::unique_ptr<AudioMixer> _mixer;
    std::string _beschreibung;
};

}  // namespace obl::media
