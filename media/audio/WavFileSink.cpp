#include "media/audio/WavFileSink.h"

#include "engine/Format.h"
#include "engine/Log.h"

namespace obl::media {

WavFileSink::Erstellt WavFileSink::Create(const std::string& path, int channels, int sampleRate) {
    WavWriter::Erstellt datei = WavWriter::Create(path, channels, sampleRate);
    if (!datei.ausgabe) {
        return {nullptr, std::move(datei.fehler)};
    }
    return {std::unique_ptr<WavFileSink>(new WavFileSink(std::move(datei.ausgabe))), {}};
}

WavFileSink::WavFileSink(std::unique_ptr<WavWriter> datei) : _path(datei->path()), _datei(std::move(datei)) {}

void WavFileSink::Write(std::span<const float> block, int channels, int sampleRate) {
    if (_datei) {
        if (channels != _datei->channels() || sampleRate != _datei->sampleRate()) {
            Fail("a block of " + std::to_string(channels) + " channels at " + std::to_string(sampleRate) +
                 " Hz does not fit the file");
        } else if (auto error = _datei->Append(block)) {
            Fail(*error);
        }
    }
    _takt.Write(block, channels, sampleRate);
}

void WavFileSink::Fail(const std::string& reason) {
    Log::Error("Audio output: " + reason + "; the sound after this is not in " + _path);
    _failed.store(true, std::memory_order_release);
    if (auto error = _datei->Close()) {
        Log::Error("Audio output: " + *error);
    }
    _datei.reset();
}

void WavFileSink::Finish() {
    if (!_datei) {
        return;
    }
    const auto frames = _datei->frames();
    const int rate = _datei->sampleRate();
    if (auto error = _datei->Close()) {
        Log::Error("Audio output: " + *error);
        _failed.store(true, std::memory_order_release);
    } else {
        Log::Info(
            Format("Audio output: {0} frames ({1:F2} s) written to ", frames, static_cast<double>(frames) / rate) +
            _path);
    }
    _datei.reset();
}

}  // namespace obl::media
