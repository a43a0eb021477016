#include "media/audio/AudioOutput.h"

#include "engine/Format.h"
#include "engine/Log.h"
#include "engine/NullAudioSink.h"
#include "media/audio/SdlAudioSink.h"
#include "media/audio/WavFileSink.h"

namespace obl::media {

namespace {

struct Ziel {
    std::unique_ptr<AudioSink> sink;
    std::string beschreibung;
};

Ziel Geraet(const AudioOutput::Wahl& wahl) {
    const auto& f = AudioOutput::Einstellungen;
    SdlAudioSink::Geoeffnet geraet = SdlAudioSink::Open(wahl.deviceName, f.channels, f.sampleRate, f.blockFrames);
    if (!geraet.sink) {
        Log::Error("Audio output: " + geraet.fehler + "; playing to no device instead");
        return {std::make_unique<NullAudioSink>(), "no device"};
    }
    std::string beschreibung = geraet.sink->description();
    return {std::move(geraet.sink), std::move(beschreibung)};
}

}  // namespace

AudioOutput::Gestartet AudioOutput::Start(const Wahl& wahl) {
    Ziel ziel{std::make_unique<NullAudioSink>(), "no device"};
    if (wahl.wavFile) {
        WavFileSink::Erstellt wav =
            WavFileSink::Create(*wahl.wavFile, Einstellungen.channels, Einstellungen.sampleRate);
        if (!wav.sink) {
            return {nullptr, "--audio-out: " + wav.fehler};
        }
        ziel = {std::move(wav.sink), "the WAV file " + *wahl.wavFile};
    } else if (wahl.device) {
        ziel = Geraet(wahl);
    }
    std::unique_ptr<AudioOutput> ausgabe(new AudioOutput(std::move(ziel.sink), std::move(ziel.beschreibung)));
    if (!ausgabe->_mixer->Start()) {
        return {nullptr, "the audio thread did not start"};
    }
    Log::Info(obl::Format("Audio output: {0} Hz, {1} channels, blocks of {2} frames, to ", Einstellungen.sampleRate,
                          Einstellungen.channels, Einstellungen.blockFrames) +
              ausgabe->_beschreibung);
    return {std::move(ausgabe), {}};
}

AudioOutput::AudioOutput(std::unique_ptr<AudioSink> sink, std::string beschreibung)
    : _mixer(std::make_unique<AudioMixer>(std::move(sink), Einstellungen)), _beschreibung(std::move(beschreibung)) {}

bool AudioOutput::Stop() {
    _mixer->Stop();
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
