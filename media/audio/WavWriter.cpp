/*
 * Writes a WAV file of float samples whose length is not known until the end. The header is
 * written twice at the start of the file: before the first samples with sizes of zero, and in
 * Close with the real ones. _dataBytes ties the two together: Append raises it after each
 * successful write and WriteHeader derives the sizes from it. Append also keeps it within what the
 * 32-bit size fields can hold.
 */
#include "media/audio/WavWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string_view>

namespace obl::media {

namespace {

static_assert(std::endian::native == std::endian::little, "the samples are written as they lie in memory");

constexpr std::uint16_t kIeeeFloat = 3;
// The RIFF size counts everything after its own field.
constexpr std::uint64_t kMaxDataBytes = std::numeric_limits<std::uint32_t>::max() - (WavWriter::HeaderBytes - 8);

// WAV numbers are little-endian: 0x1234 is stored as 34 12.
void Put16(std::array<unsigned char, WavWriter::HeaderBytes>& h, std::size_t at, std::uint16_t v) {
    h[at] = static_cast<unsigned char>(v & 0xff);
    h[at + 1] = static_cast<unsigned char>(v >> 8);
}

// Low half first, so 0x12345678 becomes 78 56 34 12.
void Put32(std::array<unsigned char, WavWriter::HeaderBytes>& h, std::size_t at, std::uint32_t v) {
    Put16(h, at, static_cast<std::uint16_t>(v & 0xffff));
    Put16(h, at + 2, static_cast<std::uint16_t>(v >> 16));
}

// The array of 5 is four letters and the terminator, which is not copied.
void PutTag(std::array<unsigned char, WavWriter::HeaderBytes>& h, std::size_t at, const char (&tag)[5]) {
    std::memcpy(h.data() + at, tag, 4);
}

}  // namespace

Result<std::unique_ptr<WavWriter>> WavWriter::Create(const std::string& path, int channels, int sampleRate) {
    // The upper limit also keeps the frame size within its 16-bit header field: 64 channels make
    // 256 bytes.
    if (channels < 1 || channels > 64 || sampleRate < 1) {
        return Unexpected("no WAV file of " + std::to_string(channels) + " channels at " + std::to_string(sampleRate) +
                          " Hz");
    }
    auto fd = OwnedFd::Open(path, O_WRONLY | O_CREAT | O_TRUNC);
    if (!fd) {
        return Unexpected("cannot create " + path + ": " + fd.error().message());
    }
    return std::unique_ptr<WavWriter>(new WavWriter(path, std::move(*fd), channels, sampleRate));
}

WavWriter::WavWriter(std::string path, OwnedFd fd, int channels, int sampleRate)
    : _path(std::move(path)), _fd(std::move(fd)), _channels(channels), _sampleRate(sampleRate) {}

// A failure here is lost, so whoever needs to know calls Close first.
WavWriter::~WavWriter() { (void)Close(); }

Unexpected<std::string> WavWriter::Failed(const std::string& what, std::error_code code) const {
    return Unexpected(what + " " + _path + ": " + code.message());
}

Result<void> WavWriter::WriteHeader() {
    std::array<unsigned char, HeaderBytes> h{};
    // Fits in 32 bits, because Append stops at kMaxDataBytes.
    const auto data = static_cast<std::uint32_t>(_dataBytes);
    const auto frameBytes = static_cast<std::uint16_t>(BytesPerFrame());
    PutTag(h, 0, "RIFF");
    // The header without its first 8 bytes, plus the samples: 50 + data.
    Put32(h, 4, HeaderBytes - 8 + data);
    PutTag(h, 8, "WAVE");
    PutTag(h, 12, "fmt ");
    // Length of the format fields that follow, from offset 20 up to 38.
    Put32(h, 16, 18);
    Put16(h, 20, kIeeeFloat);
    Put16(h, 22, static_cast<std::uint16_t>(_channels));
    Put32(h, 24, static_cast<std::uint32_t>(_sampleRate));
    // Bytes per second: 48000 Hz in stereo is 48000 * 8 = 384000.
    Put32(h, 28, static_cast<std::uint32_t>(_sampleRate) * frameBytes);
    Put16(h, 32, frameBytes);
    Put16(h, 34, 32);
    Put16(h, 36, 0);  // no extension
    // Every format but integer PCM carries the frame count in a fact chunk.
    PutTag(h, 38, "fact");
    Put32(h, 42, 4);
    Put32(h, 46, static_cast<std::uint32_t>(_dataBytes / BytesPerFrame()));
    PutTag(h, 50, "data");
    Put32(h, 54, data);
    if (auto wrote = WriteAllAt(_fd.get(), {reinterpret_cast<const char*>(h.data()), h.size()}, 0); !wrote) {
        return Failed("cannot write", wrote.error());
    }
    return {};
}

Result<void> WavWriter::Append(std::span<const float> samples) {
    if (!_fd) {
        return Unexpected("the file " + _path + " is closed");
    }
    if (!_headerWritten) {
        OBL_TRY(WriteHeader());
        _headerWritten = true;
        // The header goes to a fixed offset, while samples go to the file position, which has to
        // start behind the header.
        if (::lseek(_fd.get(), HeaderBytes, SEEK_SET) < 0) {
            return Failed("cannot seek in", std::error_code(errno, std::generic_category()));
        }
    }
    const std::uint64_t frameBytes = BytesPerFrame();
    // The division drops an incomplete last frame: 481 stereo samples are 240 frames, or 1920
    // bytes.
    const std::uint64_t wanted = samples.size() / static_cast<std::size_t>(_channels) * frameBytes;
    // Room is rounded down to whole frames too. In stereo at most 4294967240 of the 4294967245
    // possible bytes are used.
    const std::uint64_t bytes = std::min(wanted, (kMaxDataBytes - _dataBytes) / frameBytes * frameBytes);
    const std::string_view block(reinterpret_cast<const char*>(samples.data()), static_cast<std::size_t>(bytes));
    if (auto wrote = WriteAll(_fd.get(), block); !wrote) {
        return Failed("cannot write", wrote.error());
    }
    // Not reached when a write fails, so the sizes in the header leave that block out.
    _dataBytes += bytes;
    // The part that fitted is already written and counted when the full file is reported.
    if (bytes < wanted) {
        return Unexpected(_path + " is full (a WAV file holds 4 GiB)");
    }
    return {};
}

Result<void> WavWriter::Close() {
    if (!_fd) {
        return {};
    }
    auto header = WriteHeader();
    // Closed even if the header failed, so the descriptor is not kept. The header's error is the
    // one returned.
    auto closed = _fd.Close();
    if (!header) {
        return header;
    }
    if (!closed) {
        return Failed("cannot close", closed.error());
    }
    return {};
}

}  // namespace obl::media
