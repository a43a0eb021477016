/*
 * Sends the mixer's blocks to a WavWriter and passes each one on to a NullAudioSink, which keeps
 * the time. The writer's presence is the state: Fail and Finish both close and drop it, after
 * which Write only paces.
 */
#include "media/audio/WavFileSink.h"

#include "engine/Format.h"
#include "engine/Log.h"

namespace obl::media {

Result<std::unique_ptr<WavFileSink>> WavFileSink::Create(const std::string& path, int channels, int sampleRate) {
    std::unique_ptr<WavWriter> writer = OBL_TRY(WavWriter::Create(path, channels, sampleRate));
    return std::unique_ptr<WavFileSink>(new WavFileSink(std::move(writer)));
}

// _path is declared before _writer, so it is read from the writer before the writer is moved.
WavFileSink::WavFileSink(std::unique_ptr<WavWriter> writer) : _path(writer->path()), _writer(std::move(writer)) {}

void WavFileSink::Write(std::span<const float> block, int channels, int sampleRate) {
    if (_writer) {
        // The header holds one format for the whole file, so a block of another shape ends the
        // recording.
        if (channels != _writer->channels() || sampleRate != _writer->sampleRate()) {
            Fail("a block of " + std::to_string(channels) + " channels at " + std::to_string(sampleRate) +
                 " Hz does not fit the file");
        } else if (auto appended = _writer->Append(block); !appended) {
            Fail(appended.error());
        }
    }
    // Runs after a failure too, otherwise the mixer would lose its pace.
    _pace.Write(block, channels, sampleRate);
}

// Needs a live writer. Closing it still puts the sizes of what was written into the header.
void WavFileSink::Fail(const std::string& reason) {
    Log::Error("Audio output: " + reason + "; the sound after this is not in " + _path);
    _failed.store(true, std::memory_order_release);
    if (auto closed = _writer->Close(); !closed) {
        Log::Error("Audio output: " + closed.error());
    }
    _writer.reset();
}

void WavFileSink::Finish() {
    // After Fail there is nothing left to close, and _failed stays set.
    if (!_writer) {
        return;
    }
    const auto frames = _writer->frames();
    const int rate = _writer->sampleRate();
    if (auto closed = _writer->Close(); !closed) {
        Log::Error("Audio output: " + closed.error());
        _failed.store(true, std::memory_order_release);
    } else {
        // 96000 frames at 48000 Hz are reported as 2.00 s.
        Log::Info(
            Format("Audio output: {0} frames ({1:F2} s) written to ", frames, static_cast<double>(frames) / rate) +
            _path);
    }
    _writer.reset();
}

}  // namespace obl::media
