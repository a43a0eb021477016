#include "engine/PlanePicture.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace obl {

namespace {

// Y'CbCr to R'G'B' per matrix, in values of 0..1 (luma) and -0.5..0.5 (chroma).
struct Coefficients {
    float crToR;
    float cbToG;
    float crToG;
    float cbToB;
};

Coefficients CoefficientsOf(PlanePicture::Matrix matrix) {
    const float kr = matrix == PlanePicture::Matrix::Bt709 ? 0.2126f : 0.299f;
    const float kb = matrix == PlanePicture::Matrix::Bt709 ? 0.0722f : 0.114f;
    const float kg = 1.0f - kr - kb;
    return {2.0f * (1.0f - kr), 2.0f * (1.0f - kb) * kb / kg, 2.0f * (1.0f - kr) * kr / kg, 2.0f * (1.0f - kb)};
}

int SampleAt(const PlanePicture::Plane& plane, int bytes, int x, int y) {
    const std::uint8_t* row = plane.data + static_cast<std::ptrdiff_t>(y) * plane.stride;
    if (bytes == 1) {
        return row[x];
    }
    return row[2 * x] | (row[2 * x + 1] << 8);
}

std::uint8_t Byte(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

}  // namespace

bool PlanePicture::valid() const {
    return (bitDepth == 8 || bitDepth == 10) && width > 0 && height > 0 &&
           std::all_of(planes.begin(), planes.end(), [](const Plane& p) { return p.data && p.stride > 0; });
}

std::size_t PlanePicture::sampleBytes() const {
    const auto luma = static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(std::max(height, 0));
    const auto chroma =
        static_cast<std::size_t>(std::max(chromaWidth(), 0)) * static_cast<std::size_t>(std::max(chromaHeight(), 0));
    return (luma + 2 * chroma) * static_cast<std::size_t>(bytesPerSample());
}

std::vector<std::uint8_t> PlanePicture::ToRgba(int toWidth, int toHeight) const {
    if (!valid() || toWidth <= 0 || toHeight <= 0) {
        return {};
    }
    const int bytes = bytesPerSample();
    const float scale = static_cast<float>(1 << (bitDepth - 8));
    const float lumaZero = fullRange ? 0.0f : 16.0f * scale;
    const float lumaSpan = fullRange ? static_cast<float>((1 << bitDepth) - 1) : 219.0f * scale;
    const float chromaZero = 128.0f * scale;
    const float chromaSpan = fullRange ? static_cast<float>((1 << bitDepth) - 1) : 224.0f * scale;
    const Coefficients k = CoefficientsOf(matrix);
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(toWidth) * static_cast<std::size_t>(toHeight) * 4);
    std::uint8_t* out = rgba.data();
    for (int row = 0; row < toHeight; ++row) {
        // Rows from the bottom: the last row of the picture comes first.
        const auto y = static_cast<int>((static_cast<long long>(toHeight - 1 - row) * height) / toHeight);
        for (int column = 0; column < toWidth; ++column, out += 4) {
            const auto x = static_cast<int>((static_cast<long long>(column) * width) / toWidth);
            const float luma = (static_cast<float>(SampleAt(planes[0], bytes, x, y)) - lumaZero) / lumaSpan;
            const float cb = (static_cast<float>(SampleAt(planes[1], bytes, x / 2, y / 2)) - chromaZero) / chromaSpan;
            const float cr = (static_cast<float>(SampleAt(planes[2], bytes, x / 2, y / 2)) - chromaZero) / chromaSpan;
            out[0] = Byte(luma + k.crToR * cr);
            out[1] = Byte(luma - k.cbToG * cb - k.crToG * cr);
            out[2] = Byte(luma + k.cbToB * cb);
            out[3] = 255;
        }
    }
    return rgba;
}

}  // namespace obl
