#pragma once
// The mixer's blocks into a 32-bit float WAV file, exactly as they left the
// filters, taken at the pace a device would take them so that the sound
// keeps time with the scene. The file is created on the main thread (so a
// bad path is an error before the run); every write, and the header's final
// sizes at Finish, happen on the audio thread.
//
// A write error or a full file is logged once; the run goes on without
// writing, still paced.

#include <atomic>
#include <memory>
#include <span>
#include <string>

#include "base/Result.h"
#include "engine/AudioSink.h"
#include "engine/NullAudioSink.h"
#include "media/audio/WavWriter.h"

namespace obl::media {

class WavFileSink final : public AudioSink {
public:
    /// Creates `path` for blocks of `channels` at `sampleRate`.
    [[nodiscard]] static Result<std::unique_ptr<WavFileSink>> Create(const std::string& path, int channels,
                                                                     int sampleRate);

    void Write(std::span<const float> block, int channels, int sampleRate) override;
    void Finish() override;
    std::uint64_t lateBlocks() const override { return _pace.lateBlocks(); }
    bool failed() const override { return _failed.load(std::memory_order_acquire); }

    const std::string& path() const { return _path; }

private:
    explicit WavFileSink(std::unique_ptr<WavWriter> writer);
    void Fail(const std::string& reason);

    std::string _path;
    // Audio thread; gone once finished or failed.
    std::unique_ptr<WavWriter> _writer;
    NullAudioSink _pace;
    std::atomic<bool> _failed{false};
};

}  // namespace obl::media
