#pragma once
// A WAV file of 32-bit float samples (format tag 3) being written: the file
// is created by Create, the header goes out with the first samples (or at
// Close, for a file without any), and Close writes the final sizes into it. A file that was never closed (the
// process died) keeps a header with zero sizes and its samples behind it.
//
// Below the components: failures come back as a reason, never thrown. Not
// shared between threads; whoever appends also closes.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <system_error>

#include "base/OwnedFd.h"
#include "base/Result.h"

namespace obl::media {

class WavWriter {
public:
    /// Creates `path` (an existing file is replaced) for `channels` per frame
    /// at `sampleRate`.
    [[nodiscard]] static Result<std::unique_ptr<WavWriter>> Create(const std::string& path, int channels,
                                                                   int sampleRate);

    /// Closes as Close does.
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    /// Appends the whole frames of interleaved `samples`. A write error or a
    /// full file (the format's 4 GiB) comes back as the reason; what was
    /// written stays.
    [[nodiscard]] Result<void> Append(std::span<const float> samples);
    /// Writes the sizes into the header and closes; the reason on failure.
    /// Once; later calls do nothing.
    [[nodiscard]] Result<void> Close();

    const std::string& path() const { return _path; }
    /// Frames written so far.
    std::uint64_t frames() const { return _dataBytes / BytesPerFrame(); }
    int channels() const { return _channels; }
    int sampleRate() const { return _sampleRate; }

    /// Size of the header this writer puts before the samples.
    static constexpr std::uint32_t HeaderBytes = 58;

private:
    WavWriter(std::string path, OwnedFd fd, int channels, int sampleRate);
    std::uint64_t BytesPerFrame() const { return static_cast<std::uint64_t>(_channels) * 4; }
    Unexpected<std::string> Failed(const std::string& what, std::error_code code) const;
    [[nodiscard]] Result<void> WriteHeader();

    std::string _path;
    OwnedFd _fd;
    int _channels;
    int _sampleRate;
    std::uint64_t _dataBytes = 0;
    bool _headerWritten = false;
};

}  // namespace obl::media
