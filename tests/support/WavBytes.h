#pragma once
// WAV files byte by byte for the tests that read them: chunks, the RIFF
// around them, a fmt body and samples, each part open to being broken on
// purpose (a size that lies, a block align that does not fit).

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace obl::test {

/// `value` in its `bytes` lowest bytes, little-endian.
inline std::string Le(std::uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xff);
    }
    return out;
}

/// A chunk; `claimed` writes another size into its header than its body has.
inline std::string Chunk(const std::string& id, const std::string& body, std::optional<std::uint32_t> claimed = {}) {
    std::string out = id + Le(claimed.value_or(static_cast<std::uint32_t>(body.size())), 4) + body;
    if (body.size() % 2 == 1) {
        out += '\0';
    }
    return out;
}

inline std::string Riff(const std::string& chunks, const std::string& form = "WAVE") {
    return "RIFF" + Le(static_cast<std::uint32_t>(4 + chunks.size()), 4) + form + chunks;
}

struct Fmt {
    std::uint16_t tag = 1;
    std::uint16_t channels = 1;
    std::uint32_t rate = 48000;
    std::uint16_t bits = 16;
    std::optional<std::uint16_t> blockAlign = std::nullopt;
};

inline std::string FmtBody(const Fmt& f) {
    const std::uint16_t align = f.blockAlign.value_or(static_cast<std::uint16_t>(f.channels * f.bits / 8));
    return Le(f.tag, 2) + Le(f.channels, 2) + Le(f.rate, 4) + Le(f.rate * align, 4) + Le(align, 2) + Le(f.bits, 2);
}

inline std::string Pcm16(const std::vector<int>& values) {
    std::string out;
    for (int v : values) {
        out += Le(static_cast<std::uint32_t>(v), 2);
    }
    return out;
}

inline std::string Float32(const std::vector<float>& values) {
    std::string out;
    for (float v : values) {
        std::uint32_t raw = 0;
        std::memcpy(&raw, &v, sizeof raw);
        out += Le(raw, 4);
    }
    return out;
}

}  // namespace obl::test
