/*
 * Parses a WAV file into a plain record, for tests that check header fields and samples against
 * what was written. ReadWav loads the whole file, checks the RIFF and WAVE marks, then walks the
 * chunks and fills the record from the ones it knows. Samples are taken as 32-bit floats whatever
 * the format tag says, so formatTag and bits should be checked along with them.
 */
#pragma once
// Reads back a WAV file the way a player would: the chunks by their tags,
// whatever order and padding, so the tests check the file, not our writer's
// idea of it.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace obl::test {

struct WavContent {
    std::uint32_t riffSize = 0;
    std::uint16_t formatTag = 0;
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint32_t byteRate = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bits = 0;
    std::optional<std::uint32_t> factFrames;
    std::uint32_t dataSize = 0;
    std::vector<float> samples;
    std::uintmax_t fileSize = 0;
};

// Starts at the highest byte and shifts it up, so the result does not depend on the machine's byte
// order: 80 BB 00 00 gives 0xBB80, 48000.
inline std::uint32_t Le(const std::string& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
    }
    return v;
}

/// Absent when it is no RIFF/WAVE file or lacks its fmt or data chunk.
inline std::optional<WavContent> ReadWav(const std::filesystem::path& file) {
    const std::string b = TempDir::Read(file);
    if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) {
        return std::nullopt;
    }
    WavContent w;
    w.fileSize = b.size();
    w.riffSize = Le(b, 4, 4);
    bool fmt = false, data = false;
    for (std::size_t at = 12; at + 8 <= b.size();) {
        const std::string tag = b.substr(at, 4);
        const std::uint32_t size = Le(b, at + 4, 4);
        const std::size_t body = at + 8;
        // A fmt chunk that is too short or cut off is passed over and leaves fmt false, so the
        // file counts as having none.
        if (tag == "fmt " && size >= 16 && body + 16 <= b.size()) {
            fmt = true;
            w.formatTag = static_cast<std::uint16_t>(Le(b, body, 2));
            w.channels = static_cast<std::uint16_t>(Le(b, body + 2, 2));
            w.sampleRate = Le(b, body + 4, 4);
            w.byteRate = Le(b, body + 8, 4);
            w.blockAlign = static_cast<std::uint16_t>(Le(b, body + 12, 2));
            w.bits = static_cast<std::uint16_t>(Le(b, body + 14, 2));
        } else if (tag == "fact" && size >= 4 && body + 4 <= b.size()) {
            w.factFrames = Le(b, body, 4);
        } else if (tag == "data") {
            data = true;
            w.dataSize = size;
            // dataSize keeps the claimed size while samples hold only what is there. The
            // subtraction cannot wrap, since the loop condition keeps body within the file.
            const std::size_t have = std::min<std::size_t>(size, b.size() - body);
            w.samples.resize(have / 4);
            if (!w.samples.empty()) {
                std::memcpy(w.samples.data(), b.data() + body, w.samples.size() * 4);
            }
        }
        // Odd chunks are followed by a pad byte: a body of 7 bytes at 20 puts the next chunk at
        // 28.
        at = body + size + (size % 2);
    }
    if (!fmt || !data) {
        return std::nullopt;
    }
    return w;
}

}  // namespace obl::test
