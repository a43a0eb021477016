#pragma once
// A decoded video picture as the decoder left it: YUV 4:2:0 in three planes
// (luma at full size, the two chroma planes at half size, rounded up), 8 bits
// a sample or 10 bits in 16-bit little-endian words, rows from the top. The
// renderer converts it where it samples it; the planes' memory belongs to
// `owner` (a decoder's frame), shared by everyone who holds the picture, so
// the picture is immutable and may be read on any thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/PixelPath.h"

namespace obl {

struct PlanePicture {
    /// The colour matrix from Y'CbCr to R'G'B'.
    enum class Matrix { Bt601, Bt709 };

    struct Plane {
        const std::uint8_t* data = nullptr;
        /// Bytes from one row to the next.
        int stride = 0;
    };

    int width = 0;
    int height = 0;
    /// 8 or 10.
    int bitDepth = 8;
    Matrix matrix = Matrix::Bt601;
    /// Full range (0..2^bits - 1) or limited (16..235 for luma, 16..240 for chroma at 8 bits).
    bool fullRange = false;
    /// Y, Cb, Cr.
    std::array<Plane, 3> planes{};
    std::shared_ptr<const void> owner;

    int chromaWidth() const { return (width + 1) / 2; }
    int chromaHeight() const { return (height + 1) / 2; }
    int bytesPerSample() const { return bitDepth > 8 ? 2 : 1; }
    /// The samples' bytes, without row padding: what holding the picture costs.
    std::size_t sampleBytes() const;
    /// Whether the description is whole: a known depth, a size, every plane.
    bool valid() const;

    /// The picture in 8-bit RGBA at width × height, rows from the bottom (as
    /// textures keep them), nearest sample: for readers that want pixels on
    /// the CPU (the software renderer, tests). Empty for an invalid picture
    /// or size. A 10-bit word with bits above the tenth reads as 1023.
    /// `threads` shares the rows out among that many threads, the caller's
    /// own among them.
    std::vector<std::uint8_t> ToRgba(int toWidth, int toHeight, int threads = 1) const;
    /// The same into `rgba`, toWidth × toHeight × 4 bytes, all of them
    /// written: a caller converting picture after picture keeps one store
    /// and does not clear it each time. False, and nothing written, for an
    /// invalid picture or size or a store of another size. Every `path`
    /// gives the same bytes.
    [[nodiscard]] bool ToRgba(std::span<std::uint8_t> rgba, int toWidth, int toHeight, int threads = 1,
                              PixelPath path = kNativePixelPath) const;
};

}  // namespace obl
