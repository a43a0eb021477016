/*
 * Turns a WAV file into an AudioClip in stages, each returning either its result or a reason,
 * which travels up until Load puts the path in front. ReadWhole fetches the bytes, FindChunks
 * locates the fmt and data chunks, ParseFormat checks the header and Decode converts the samples
 * to floats. The chunks are views into the byte vector held by Load, so that vector must outlive
 * Parse. The small byte readers check no bounds; the stages compare sizes before calling them.
 */
#include "media/WavClip.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <span>
#include <system_error>
#include <vector>

namespace obl::media {

namespace {

namespace fs = std::filesystem;
using Bytes = std::span<const std::uint8_t>;

constexpr std::uint16_t kTagPcm = 1;
constexpr std::uint16_t kTagFloat = 3;
constexpr std::uint16_t kTagExtensible = 0xFFFE;
// Higher than any converter writes; a rate above it is a broken header.
constexpr std::uint32_t kMaxRate = 768000;
// The 14 bytes that follow the format tag in every WAVE_FORMAT_EXTENSIBLE
// sub-format GUID of the PCM family.
constexpr std::array<std::uint8_t, 14> kSubFormatTail = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                         0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

struct Format {
    std::uint16_t tag = 0;
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bits = 0;
};

// Views into the file's bytes, not copies. An empty optional means the chunk was not found; a data
// chunk of zero bytes counts as found and is turned down later by Decode.
struct Chunks {
    std::optional<Bytes> fmt;
    std::optional<Bytes> data;
};

// Little-endian, as RIFF stores its numbers: bytes 0x44 0xAC give 0xAC44, which is 44100. The
// caller guarantees that at + 1 is inside b.
std::uint16_t U16(Bytes b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8)); }

// Each byte is widened to unsigned before the shift, since a top byte of 0x80 or more shifted by
// 24 as an int would run into the sign bit.
std::uint32_t U32(Bytes b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// The parameter type admits only four-character literals plus their terminator, and the terminator
// is left out of the comparison.
bool IsTag(Bytes b, std::size_t at, const char (&tag)[5]) { return std::memcmp(b.data() + at, tag, 4) == 0; }

// A four-byte chunk or form id as it can be shown in a message.
std::string Fourcc(Bytes b, std::size_t at) {
    std::string text = "\"";
    for (std::size_t i = at; i < at + 4; ++i) {
        if (b[i] >= 0x20 && b[i] < 0x7f) {
            text += static_cast<char>(b[i]);
        } else {
            // Other bytes are written as hex, so a line feed (0x0a) appears as \x0a and cannot
            // break the one-line reason.
            constexpr char kHex[] = "0123456789abcdef";
            text += "\\x";
            text += kHex[b[i] >> 4];
            text += kHex[b[i] & 0xf];
        }
    }
    return text + "\"";
}

Result<std::vector<std::uint8_t>> ReadWhole(const fs::path& file) {
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    if (!fs::exists(status)) {
        return Unexpected(std::string("missing"));
    }
    if (!fs::is_regular_file(status)) {
        return Unexpected(std::string("not a regular file"));
    }
    const std::uintmax_t size = fs::file_size(file, ec);
    if (ec) {
        return Unexpected("size unknown: " + ec.message());
    }
    // Tested before the vector is allocated, so an oversized file costs no memory.
    if (size > WavClip::kMaxFileBytes) {
        return Unexpected(std::to_string(size) + " bytes, more than the " + std::to_string(WavClip::kMaxFileBytes) +
                          " a sound clip may have");
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return Unexpected(std::string("cannot be opened: ") + std::strerror(errno));
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The file may have shrunk since its size was taken. Without this check the unread tail would
    // stay zero and be decoded as silence.
    if (in.gcount() != static_cast<std::streamsize>(bytes.size())) {
        return Unexpected("read " + std::to_string(in.gcount()) + " of " + std::to_string(size) + " bytes");
    }
    return bytes;
}

// The fmt and data chunks of a RIFF/WAVE file. A chunk whose size runs past
// the end of the file is refused rather than cut, since everything after it
// would be read from the wrong place.
Result<Chunks> FindChunks(Bytes b) {
    if (b.size() < 12) {
        return Unexpected("not a RIFF/WAVE file (only " + std::to_string(b.size()) + " bytes)");
    }
    if (!IsTag(b, 0, "RIFF")) {
        return Unexpected("not a RIFF/WAVE file (it starts with " + Fourcc(b, 0) + ")");
    }
    if (!IsTag(b, 8, "WAVE")) {
        return Unexpected("a RIFF file of form " + Fourcc(b, 8) + ", not WAVE");
    }
    Chunks chunks;
    std::size_t at = 12;
    // Stops once both chunks are found, so what follows them is not examined. Fewer than eight
    // leftover bytes cannot hold a chunk header and also end the walk.
    while (at + 8 <= b.size() && !(chunks.fmt && chunks.data)) {
        const std::uint32_t size = U32(b, at + 4);
        const std::size_t body = at + 8;
        // Compared by subtraction: the loop condition ensures body <= b.size(), so the difference
        // cannot wrap, while body + size could where size_t has 32 bits.
        if (size > b.size() - body) {
            const std::string left = std::to_string(b.size() - body);
            if (IsTag(b, at, "data")) {
                return Unexpected("truncated data chunk: it claims " + std::to_string(size) +
                                  " bytes, the file holds " + left + " after its header");
            }
            return Unexpected("chunk " + Fourcc(b, at) + " claims " + std::to_string(size) + " bytes, the file holds " +
                              left + " after its header");
        }
        const Bytes content = b.subspan(body, size);
        // The first chunk of each kind wins; a repeated one is skipped like an unknown chunk.
        if (IsTag(b, at, "fmt ") && !chunks.fmt) {
            chunks.fmt = content;
        } else if (IsTag(b, at, "data") && !chunks.data) {
            chunks.data = content;
        }
        // Chunks are padded to an even size.
        at = body + size + (size & 1u);
    }
    if (!chunks.fmt) {
        return Unexpected(std::string("no fmt chunk"));
    }
    if (!chunks.data) {
        return Unexpected(std::string("no data chunk"));
    }
    return chunks;
}

// The format tag behind WAVE_FORMAT_EXTENSIBLE.
Result<std::uint16_t> SubFormat(Bytes fmt) {
    // The sub-format GUID fills bytes 24 to 39: two bytes of format tag, then the 14-byte tail
    // compared below.
    if (fmt.size() < 40) {
        return Unexpected("extensible fmt chunk of " + std::to_string(fmt.size()) + " bytes is too short (40 needed)");
    }
    if (std::memcmp(fmt.data() + 26, kSubFormatTail.data(), kSubFormatTail.size()) != 0) {
        return Unexpected(std::string("unsupported extensible sub-format (not PCM or float)"));
    }
    return U16(fmt, 24);
}

// Accepts only layouts that SampleAt can decode, so the later stages need no format checks of
// their own.
Result<Format> ParseFormat(Bytes fmt) {
    if (fmt.size() < 16) {
        return Unexpected("fmt chunk of " + std::to_string(fmt.size()) + " bytes is too short (16 needed)");
    }
    Format f{U16(fmt, 0), U16(fmt, 2), U32(fmt, 4), U16(fmt, 12), U16(fmt, 14)};
    if (f.tag == kTagExtensible) {
        auto sub = SubFormat(fmt);
        if (!sub) {
            return Unexpected(std::move(sub).error());
        }
        // From here an extensible file is handled like a plain one; the tag and depth checks below
        // see the real sample type.
        f.tag = *sub;
    }
    if (f.tag != kTagPcm && f.tag != kTagFloat) {
        return Unexpected("unsupported format tag " + std::to_string(f.tag) + " (PCM 1 and float 3 are read)");
    }
    const bool depthOk = f.tag == kTagPcm ? (f.bits == 16 || f.bits == 24) : f.bits == 32;
    if (!depthOk) {
        return Unexpected("unsupported bit depth " + std::to_string(f.bits) + " for " +
                          (f.tag == kTagPcm ? "PCM (16 and 24 are read)" : "float (32 is read)"));
    }
    if (f.channels != 1 && f.channels != 2) {
        return Unexpected(std::to_string(f.channels) + " channels (mono and stereo are read)");
    }
    if (f.rate == 0 || f.rate > kMaxRate) {
        return Unexpected("sample rate " + std::to_string(f.rate) + " Hz is not usable");
    }
    // Decode relies on this: samples must be packed without gaps, and the block size must not be
    // zero because it divides by it. Stereo at 24 bits needs 2 * 3 = 6.
    if (f.blockAlign != f.channels * (f.bits / 8)) {
        return Unexpected("block align " + std::to_string(f.blockAlign) + " does not match " +
                          std::to_string(f.channels) + " channel(s) of " + std::to_string(f.bits) + " bits");
    }
    return f;
}

// Integer samples are scaled by their negative limit, giving -1 up to just below 1. At 16 bits,
// -32768 becomes -1.0 and 32767 about 0.99997. Float samples pass through unscaled.
float SampleAt(const Format& f, Bytes data, std::size_t at) {
    if (f.tag == kTagFloat) {
        const std::uint32_t raw = U32(data, at);
        float value = 0.0f;
        // Copies the bit pattern; a cast would convert the integer's value instead.
        std::memcpy(&value, &raw, sizeof value);
        return value;
    }
    if (f.bits == 16) {
        return static_cast<float>(static_cast<std::int16_t>(U16(data, at))) / 32768.0f;
    }
    // 24 bits: moved to the top of 32 so that the sign comes along.
    const std::uint32_t raw = static_cast<std::uint32_t>(data[at]) << 8 |
                              static_cast<std::uint32_t>(data[at + 1]) << 16 |
                              static_cast<std::uint32_t>(data[at + 2]) << 24;
    // Bytes 00 00 40 become 0x40000000, which gives 0.5; 00 00 80 become 0x80000000, which gives
    // -1.0.
    return static_cast<float>(static_cast<std::int32_t>(raw)) / 2147483648.0f;
}

Result<std::shared_ptr<AudioClip>> Decode(const Format& f, Bytes data, std::string name) {
    if (data.size() % f.blockAlign != 0) {
        return Unexpected("data chunk of " + std::to_string(data.size()) + " bytes is not whole frames of " +
                          std::to_string(f.blockAlign) + " bytes");
    }
    // The file size limit keeps the frame count far below what an int holds.
    const auto frames = static_cast<int>(data.size() / f.blockAlign);
    if (frames == 0) {
        return Unexpected(std::string("no samples in the data chunk"));
    }
    const std::size_t bytesPerSample = f.bits / 8u;
    // Counts the samples of all channels, kept interleaved as in the file: 12 bytes of 24-bit
    // stereo are 2 frames but 4 samples.
    std::vector<float> samples(data.size() / bytesPerSample);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = SampleAt(f, data, i * bytesPerSample);
        // One NaN in the mix makes every sample after it NaN, the other
        // sources' included.
        if (!std::isfinite(samples[i])) {
            // Turns the interleaved index back into a position: in stereo, i = 5 is reported as
            // sample 2 of channel 2, with samples counted from 0 and channels from 1.
            return Unexpected("sample " + std::to_string(i / f.channels) + " of channel " +
                              std::to_string(i % f.channels + 1) + " is not a finite number");
        }
    }
    auto clip = AudioClip::Create(std::move(name), frames, f.channels, static_cast<int>(f.rate), false);
    if (!clip || !clip->SetData(samples, 0)) {
        return Unexpected(std::string("the clip could not be created"));
    }
    return clip;
}

Result<std::shared_ptr<AudioClip>> Parse(Bytes bytes, std::string name) {
    auto chunks = FindChunks(bytes);
    if (!chunks) {
        return Unexpected(std::move(chunks).error());
    }
    auto format = ParseFormat(*chunks->fmt);
    if (!format) {
        return Unexpected(std::move(format).error());
    }
    // Both optionals are set here, because FindChunks succeeds only with both chunks found.
    return Decode(*format, *chunks->data, std::move(name));
}

}  // namespace

Result<std::shared_ptr<AudioClip>> WavClip::Load(const fs::path& file) {
    auto bytes = ReadWhole(file);
    if (!bytes) {
        return Unexpected(file.string() + ": " + std::move(bytes).error());
    }
    auto clip = Parse(*bytes, file.stem().string());
    if (!clip) {
        return Unexpected(file.string() + ": " + std::move(clip).error());
    }
    return clip;
}

}  // namespace obl::media
