#include "media/audio/WavWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>

namespace obl::media {

namespace {

static_assert(std::endian::native == std::endian::little, "the samples are written as they lie in memory");

constexpr std::uint16_t kIeeeFloat = 3;
// The RIFF size counts everything after its own field.
constexpr std::uint64_t kMaxDataBytes = std::numeric_limits<std::uint32_t>::max() - (WavWriter::HeaderBytes - 8);

void Put16(std::array<unsigned char, WavWriter::HeaderBytes>& h, std::size_t at, std::uint16_t v) {
    h[at] = static_cast<unsigned char>(v & 0xff);
    h[at + 1] = static_cast<unsigned char>(v >> 8);
}

void Put32(std::array<unsigned char, WavWriter::HeaderBytes>& h, std::size_t at, std::uint32_t v) {
    Put16(h, at, static_cast<std::uint16_t>(v & 0xffff));
    Put16(h, at + 2, static_cast<std::uint16_t>(v >> 16));
}

void PutTag(std::array<unsigned char, WavWriter::HeaderBytes>& h, std::size_t at, const char (&tag)[5]) {
    std::memcpy(h.data() + at, tag, 4);
}

std::string Reason(const std::string& what, const std::string& path, int error) {
    return what + " " + path + ": " + std::strerror(error);
}

}  // namespace

WavWriter::Erstellt WavWriter::Create(const std::string& path, int channels, int sampleRate) {
    if (channels < 1 || channels > 64 || sampleRate < 1) {
        return {nullptr,
                "no WAV file of " + std::to_string(channels) + " channels at " + std::to_string(sampleRate) + " Hz"};
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return {nullptr, Reason("cannot create", path, errno)};
    }
    return {std::unique_ptr<WavWriter>(new WavWriter(path, fd, channels, sampleRate)), {}};
}

WavWriter::WavWriter(std::string path, int fd, int channels, int sampleRate)
    : _path(std::move(path)), _fd(fd), _channels(channels), _sampleRate(sampleRate) {}

WavWriter::~WavWriter() { (void)Close(); }

std::optional<std::string> WavWriter::WriteAll(const void* data, std::size_t bytes, std::optional<std::uint64_t> at) {
    const auto* p = static_cast<const unsigned char*>(data);
    while (bytes > 0) {
        const ssize_t n = at ? ::pwrite(_fd, p, bytes, static_cast<off_t>(*at)) : ::write(_fd, p, bytes);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return Reason("cannot write", _path, n < 0 ? errno : ENOSPC);
        }
        p += n;
        bytes -= static_cast<std::size_t>(n);
        if (at) {
            *at += static_cast<std::uint64_t>(n);
        }
    }
    return std::nullopt;
}

std::optional<std::string> WavWriter::WriteHeader() {
    std::array<unsigned char, HeaderBytes> h{};
    const auto data = static_cast<std::uint32_t>(_dataBytes);
    const auto frameBytes = static_cast<std::uint16_t>(BytesPerFrame());
    PutTag(h, 0, "RIFF");
    Put32(h, 4, HeaderBytes - 8 + data);
    PutTag(h, 8, "WAVE");
    PutTag(h, 12, "fmt ");
    Put32(h, 16, 18);
    Put16(h, 20, kIeeeFloat);
    Put16(h, 22, static_cast<std::uint16_t>(_channels));
    Put32(h, 24, static_cast<std::uint32_t>(_sampleRate));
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
    return WriteAll(h.data(), h.size(), std::uint64_t{0});
}

std::optional<std::string> WavWriter::Append(std::span<const float> samples) {
    if (_fd < 0) {
        return "the file " + _path + " is closed";
    }
    if (!_headerWritten) {
        if (auto error = WriteHeader()) {
            return error;
        }
        _headerWritten = true;
        if (::lseek(_fd, HeaderBytes, SEEK_SET) < 0) {
            return Reason("cannot seek in", _path, errno);
        }
    }
    const std::uint64_t frameBytes = BytesPerFrame();
    const std::uint64_t wanted = samples.size() / static_cast<std::size_t>(_channels) * frameBytes;
    const std::uint64_t bytes = std::min(wanted, (kMaxDataBytes - _dataBytes) / frameBytes * frameBytes);
    if (auto error = WriteAll(samples.data(), static_cast<std::size_t>(bytes), std::nullopt)) {
        return error;
    }
    _dataBytes += bytes;
    if (bytes < wanted) {
        return _path + " is full (a WAV file holds 4 GiB)";
    }
    return std::nullopt;
}

std::optional<std::string> WavWriter::Close() {
    if (_fd < 0) {
        return std::nullopt;
    }
    std::optional<std::string> error = WriteHeader();
    if (::close(_fd) != 0 && !error) {
        error = Reason("cannot close", _path, errno);
    }
    _fd = -1;
    return error;
}

}  // namespace obl::media
