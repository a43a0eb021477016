#pragma once
// One row of a plane picture in 8-bit RGBA: Y'CbCr to R'G'B' in integers,
// every term scaled by 2^16 and already carrying the range's span and the
// 255 of the output byte, so a pixel is multiplies, adds and one shift, the
// same for every pixel of a picture and the same bytes on every path
// (portable; SSE2, AVX2 where the CPU has it; NEON).

#include <cstdint>
#include <vector>

#include "engine/PixelPath.h"
#include "engine/PlanePicture.h"

namespace obl {

class PlaneRows {
public:
    explicit PlaneRows(const PlanePicture& picture);

    /// Picture row `y` at the picture's own width, where each chroma pair serves two neighbouring pixels.
    void FullRow(int y, std::uint8_t* rgba, PixelPath path = kNativePixelPath) const;
    /// Picture row `y` with output column i taking its nearest sample from `columns[i]`.
    void SampledRow(int y, const std::vector<int>& columns, std::uint8_t* rgba) const;

    /// The integer matrix, its offsets and rounding folded in, so that a
    /// channel is Σ coefficient × code + constant over the codes as read.
    struct Coefficients {
        /// The depth's largest code; a 10-bit word with higher bits set reads as it.
        int maxCode;
        std::int32_t luma;
        std::int32_t crToR;
        std::int32_t cbToG;
        std::int32_t crToG;
        std::int32_t cbToB;
        std::int32_t constantR;
        std::int32_t constantG;
        std::int32_t constantB;
    };

private:
    const PlanePicture& _picture;
    Coefficients _k;
};

}  // namespace obl
