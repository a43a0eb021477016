/*
 * Converts a planar Y'CbCr 4:2:0 picture into 8-bit RGBA, at its own size or by nearest sample at
 * another. ToRgba checks the picture, allocates the output and splits its rows into bands, one per
 * thread; ConvertRows finds the source row for each output row and hands it to a row loop that
 * turns codes into bytes. The bands only read the picture and write separate parts of one buffer,
 * so no lock is needed. The sample width is a template argument, so the depth is tested once per
 * band, not per sample.
 */
#include "engine/PlanePicture.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

namespace obl {

namespace {

// Y'CbCr to R'G'B' in integers: every term is scaled by 2^kFraction and
// already carries the range's span and the 255 of the output byte, so a pixel
// is multiplies, adds and one shift, the same for every pixel of a picture.
constexpr int kFraction = 16;

struct FixedCoefficients {
    int lumaZero;
    int chromaZero;
    /// The depth's largest code; a 10-bit word with higher bits set reads as it.
    int maxCode;
    std::int32_t luma;
    std::int32_t crToR;
    std::int32_t cbToG;
    std::int32_t crToG;
    std::int32_t cbToB;
};

// Rounds to the nearest 1/65536: the limited 8-bit luma factor 255/219 becomes 76309.
std::int32_t Fixed(double v) { return static_cast<std::int32_t>(std::lround(v * (1 << kFraction))); }

FixedCoefficients CoefficientsOf(const PlanePicture& picture) {
    const double kr = picture.matrix == PlanePicture::Matrix::Bt709 ? 0.2126 : 0.299;
    const double kb = picture.matrix == PlanePicture::Matrix::Bt709 ? 0.0722 : 0.114;
    const double kg = 1.0 - kr - kb;
    // Limited-range codes grow with the depth: at 10 bits the scale is 4, so luma starts at 64 and
    // spans 876. The shift needs a depth of at least 8, which ToRgba has checked through valid().
    const int scale = 1 << (picture.bitDepth - 8);
    const int maxCode = (1 << picture.bitDepth) - 1;
    const double lumaSpan = picture.fullRange ? maxCode : 219.0 * scale;
    const double chromaSpan = picture.fullRange ? maxCode : 224.0 * scale;
    const double luma = 255.0 / lumaSpan;
    const double chroma = 255.0 / chromaSpan;
    // Chroma is centred on 128 * scale in both ranges. The two green factors are stored positive
    // and subtracted in ChromaOf.
    return {picture.fullRange ? 0 : 16 * scale,
            128 * scale,
            maxCode,
            Fixed(luma),
            Fixed(chroma * 2.0 * (1.0 - kr)),
            Fixed(chroma * 2.0 * (1.0 - kb) * kb / kg),
            Fixed(chroma * 2.0 * (1.0 - kr) * kr / kg),
            Fixed(chroma * 2.0 * (1.0 - kb))};
}

// What one chroma pair adds to each channel, with the rounding half of the last step.
struct ChromaTerms {
    std::int32_t r;
    std::int32_t g;
    std::int32_t b;
};

inline ChromaTerms ChromaOf(const FixedCoefficients& k, int cbCode, int crCode) {
    const int cb = std::min(cbCode, k.maxCode) - k.chromaZero;
    const int cr = std::min(crCode, k.maxCode) - k.chromaZero;
    constexpr std::int32_t kHalf = 1 << (kFraction - 1);
    // Adding the half here rounds all pixels that share the pair. Without it the limited 8-bit
    // luma code 235, 219 * 76309 = 16711671, would shift down to 254 instead of 255.
    return {kHalf + k.crToR * cr, kHalf - k.cbToG * cb - k.crToG * cr, kHalf + k.cbToB * cb};
}

// Strong chroma or codes outside the limited range can give values below 0 or above 255; narrowing
// them without the clamp would wrap.
inline std::uint8_t Byte(std::int32_t v) { return static_cast<std::uint8_t>(std::clamp(v >> kFraction, 0, 255)); }

inline void Put(std::uint8_t* out, const FixedCoefficients& k, int lumaCode, const ChromaTerms& c) {
    const std::int32_t luma = k.luma * (std::min(lumaCode, k.maxCode) - k.lumaZero);
    out[0] = Byte(luma + c.r);
    out[1] = Byte(luma + c.g);
    out[2] = Byte(luma + c.b);
    out[3] = 255;
}

// 10-bit samples are little-endian words whatever the machine.
template <int Bytes>
int SampleAt(const std::uint8_t* row, int x) {
    if constexpr (Bytes == 1) {
        return row[x];
    } else {
        return row[2 * x] | (row[2 * x + 1] << 8);
    }
}

// One picture row's three planes' rows.
struct SourceRow {
    const std::uint8_t* luma;
    const std::uint8_t* cb;
    const std::uint8_t* cr;
};

// At the picture's own width each chroma pair serves two neighbouring pixels.
template <int Bytes>
void ConvertFullRow(const SourceRow& src, int width, const FixedCoefficients& k, std::uint8_t* out) {
    const int pairs = width / 2;
    for (int i = 0; i < pairs; ++i, out += 8) {
        const ChromaTerms c = ChromaOf(k, SampleAt<Bytes>(src.cb, i), SampleAt<Bytes>(src.cr, i));
        Put(out, k, SampleAt<Bytes>(src.luma, 2 * i), c);
        Put(out + 4, k, SampleAt<Bytes>(src.luma, 2 * i + 1), c);
    }
    // An odd width leaves one pixel with a chroma sample to itself: at width 5 the loop covers
    // pixels 0 to 3, and this one reads chroma 2, the last of three.
    if (width % 2 != 0) {
        const ChromaTerms c = ChromaOf(k, SampleAt<Bytes>(src.cb, pairs), SampleAt<Bytes>(src.cr, pairs));
        Put(out, k, SampleAt<Bytes>(src.luma, width - 1), c);
    }
}

// At another width every output column takes its nearest sample from `columns`.
template <int Bytes>
void ConvertSampledRow(const SourceRow& src, const std::vector<int>& columns, const FixedCoefficients& k,
                       std::uint8_t* out) {
    for (const int x : columns) {
        const ChromaTerms c = ChromaOf(k, SampleAt<Bytes>(src.cb, x / 2), SampleAt<Bytes>(src.cr, x / 2));
        Put(out, k, SampleAt<Bytes>(src.luma, x), c);
        out += 4;
    }
}

template <int Bytes>
void ConvertRows(const PlanePicture& picture, int toWidth, int toHeight, int rowBegin, int rowEnd, std::uint8_t* rgba) {
    const FixedCoefficients k = CoefficientsOf(picture);
    std::vector<int> columns;
    // An empty table marks equal widths for the choice of row loop below; toWidth is positive, so
    // a filled table is never mistaken for it.
    if (toWidth != picture.width) {
        columns.resize(static_cast<std::size_t>(toWidth));
        for (int column = 0; column < toWidth; ++column) {
            // The product is taken in 64 bits against overflow, and the result stays below
            // picture.width: 4 columns from 1920 read 0, 480, 960 and 1440.
            columns[column] = static_cast<int>((static_cast<long long>(column) * picture.width) / toWidth);
        }
    }
    const auto rowOf = [&](int plane, int y) {
        return picture.planes[plane].data + static_cast<std::ptrdiff_t>(y) * picture.planes[plane].stride;
    };
    for (int row = rowBegin; row < rowEnd; ++row) {
        // Rows from the bottom: the last row of the picture comes first.
        const auto y = static_cast<int>((static_cast<long long>(toHeight - 1 - row) * picture.height) / toHeight);
        const SourceRow src{rowOf(0, y), rowOf(1, y / 2), rowOf(2, y / 2)};
        std::uint8_t* out = rgba + static_cast<std::size_t>(row) * static_cast<std::size_t>(toWidth) * 4;
        if (columns.empty()) {
            ConvertFullRow<Bytes>(src, toWidth, k, out);
        } else {
            ConvertSampledRow<Bytes>(src, columns, k, out);
        }
    }
}

}  // namespace

bool PlanePicture::valid() const {
    return (bitDepth == 8 || bitDepth == 10) && width > 0 && height > 0 &&
           std::all_of(planes.begin(), planes.end(), [](const Plane& p) { return p.data && p.stride > 0; });
}

std::size_t PlanePicture::sampleBytes() const {
    // Negative sizes count as zero instead of wrapping to huge unsigned values. A 5 × 3 picture
    // has 15 luma and 2 * 6 chroma samples: 27 bytes at 8 bits, 54 at 10.
    const auto luma = static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(std::max(height, 0));
    const auto chroma =
        static_cast<std::size_t>(std::max(chromaWidth(), 0)) * static_cast<std::size_t>(std::max(chromaHeight(), 0));
    return (luma + 2 * chroma) * static_cast<std::size_t>(bytesPerSample());
}

std::vector<std::uint8_t> PlanePicture::ToRgba(int toWidth, int toHeight, int threads) const {
    if (!valid() || toWidth <= 0 || toHeight <= 0) {
        return {};
    }
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(toWidth) * static_cast<std::size_t>(toHeight) * 4);
    const auto convert = [&](int rowBegin, int rowEnd) {
        if (bytesPerSample() == 1) {
            ConvertRows<1>(*this, toWidth, toHeight, rowBegin, rowEnd, rgba.data());
        } else {
            ConvertRows<2>(*this, toWidth, toHeight, rowBegin, rowEnd, rgba.data());
        }
    };
    const int n = std::clamp(threads, 1, toHeight);
    std::vector<std::jthread> helpers;
    for (int i = 1; i < n; ++i) {
        // Each band ends where the next begins, so rounding drops no row: 10 rows on 3 threads
        // split at 3 and 6. `i` is captured by value because the loop goes on changing it.
        helpers.emplace_back([&, i] { convert(toHeight * i / n, toHeight * (i + 1) / n); });
    }
    convert(0, toHeight / n);
    // Destroying the jthreads joins them, which must happen before `rgba` is handed to the caller,
    // as they write into it.
    helpers.clear();
    return rgba;
}

}  // namespace obl
