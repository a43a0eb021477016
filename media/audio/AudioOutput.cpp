/*
 * Picks a sink for the mixer, runs the mixer on it and reports the timing at teardown. Start
 * begins with a null sink, swaps in a WAV file or a sound device if chosen, and starts the audio
 * thread. A WAV failure ends Start with a reason, while a device failure is only logged and the
 * run continues without one.
 */
#include "media/audio/AudioOutput.h"

#include "engine/Format.h"
#include "engine/Log.h"
#include "engine/NullAudioSink.h"
#include "media/audio/WavFileSink.h"

namespace obl::media {

namespace {

struct Target {
    std::unique_ptr<AudioSink> sink;
    std::string description;
};

Target SoundDevice(const AudioOutput::Choice& choice) {
    // A missing opener becomes an ordinary error result, so it takes the same fallback as a device
    // that fails to open.
    auto device = choice.openDevice ? choice.openDevice(choice.deviceName, AudioOutput::MixerSettings)
                                    : Result<AudioOutput::Device>(Unexpected("this build has no sound device"));
    if (!device) {
        Log::Error("Audio output: " + device.error() + "; playing to no device instead");
        return {std::make_unique<NullAudioSink>(), "no device"};
    }
    return {std::move(device->sink), std::move(device->description)};
}

}  // namespace

Result<std::unique_ptr<AudioOutput>> AudioOutput::Start(const Choice& choice) {
    Target target{std::make_unique<NullAudioSink>(), "no device"};
    // The WAV file takes precedence: with both set, the device is never opened.
    if (choice.wavFile) {
        auto wav = WavFileSink::Create(*choice.wavFile, MixerSettings.channels, MixerSettings.sampleRate);
        if (!wav) {
            return Unexpected("--audio-out: " + wav.error());
        }
        target = {std::move(*wav), "the WAV file " + *choice.wavFile};
    } else if (choice.device) {
        target = SoundDevice(choice);
    }
    std::unique_ptr<AudioOutput> output(new AudioOutput(std::move(target.sink), std::move(target.description)));
    // On failure the local output is destroyed on return, so its destructor still stops the mixer
    // and logs.
    if (!output->_mixer->Start()) {
        return Unexpected("the audio thread did not start");
    }
    Log::Info(obl::Format("Audio output: {0} Hz, {1} channels, blocks of {2} frames, to ", MixerSettings.sampleRate,
                          MixerSettings.channels, MixerSettings.blockFrames) +
              output->_description);
    return output;
}

AudioOutput::AudioOutput(std::unique_ptr<AudioSink> sink, std::string description)
    : _mixer(std::make_unique<AudioMixer>(std::move(sink), MixerSettings)), _description(std::move(description)) {}

bool AudioOutput::Stop() {
    _mixer->Stop();
    // Read after stopping, so that a failure while the sink finishes on the audio thread counts
    // too.
    return !_mixer->sinkFailed();
}

AudioOutput::~AudioOutput() {
    _mixer->Stop();
    const AudioMixer::Timing t = _mixer->timing();
    const double worstMs = std::chrono::duration<double, std::milli>(t.worstToSink).count();
    Log::Info(obl::Format("Audio output: {0} blocks, longest from a block's start to the sink {1:F3} ms, {2} late",
                          t.blocks, worstMs, t.lateBlocks));
}

}  // namespace obl::media
