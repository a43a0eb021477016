/*
 * Converts a picture held in separate planes to RGBA, four bytes per pixel, scaling by picking
 * source rows and columns. The vector overload of ToRgba sizes a buffer and hands it to the span
 * overload, which splits the output rows into bands, one per thread. Each band runs ConvertRows,
 * and since bands share no output row, the threads need no lock.
 */
#include "engine/PlanePicture.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#include "engine/PlaneRows.h"

namespace obl {

namespace {

// Rows from the bottom: the last row of the picture comes first.
void ConvertRows(const PlanePicture& picture, int toWidth, int toHeight, int rowBegin, int rowEnd, PixelPath path,
                 std::uint8_t* rgba) {
    const PlaneRows rows(picture);
    std::vector<int> columns;
    if (toWidth != picture.width) {
        columns.resize(static_cast<std::size_t>(toWidth));
        for (int column = 0; column < toWidth; ++column) {
            // Widened before multiplying so the product cannot overflow int. Going from 8 columns
            // to 4 picks 0, 2, 4 and 6.
            columns[column] = static_cast<int>((static_cast<long long>(column) * picture.width) / toWidth);
        }
    }
    for (int row = rowBegin; row < rowEnd; ++row) {
        // Counting from toHeight - 1 flips the picture: from 8 rows to 4, output row 0 reads
        // source row 6 and output row 3 reads row 0.
        const auto y = static_cast<int>((static_cast<long long>(toHeight - 1 - row) * picture.height) / toHeight);
        std::uint8_t* out = rgba + static_cast<std::size_t>(row) * static_cast<std::size_t>(toWidth) * 4;
        // No column table means the width is unchanged; only then does path matter.
        if (columns.empty()) {
            rows.FullRow(y, out, path);
        } else {
            rows.SampledRow(y, columns, out);
        }
    }
}

}  // namespace

bool PlanePicture::valid() const {
    return (bitDepth == 8 || bitDepth == 10) && width > 0 && height > 0 &&
           std::all_of(planes.begin(), planes.end(), [](const Plane& p) { return p.data && p.stride > 0; });
}

std::size_t PlanePicture::sampleBytes() const {
    const auto luma = static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(std::max(height, 0));
    const auto chroma =
        static_cast<std::size_t>(std::max(chromaWidth(), 0)) * static_cast<std::size_t>(std::max(chromaHeight(), 0));
    // Counts samples only, without stride padding; negative sizes count as zero.
    return (luma + 2 * chroma) * static_cast<std::size_t>(bytesPerSample());
}

std::vector<std::uint8_t> PlanePicture::ToRgba(int toWidth, int toHeight, int threads) const {
    if (!valid() || toWidth <= 0 || toHeight <= 0) {
        return {};
    }
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(toWidth) * static_cast<std::size_t>(toHeight) * 4);
    (void)ToRgba(rgba, toWidth, toHeight, threads);
    return rgba;
}

bool PlanePicture::ToRgba(std::span<std::uint8_t> rgba, int toWidth, int toHeight, int threads, PixelPath path) const {
    if (!valid() || toWidth <= 0 || toHeight <= 0 ||
        rgba.size() != static_cast<std::size_t>(toWidth) * static_cast<std::size_t>(toHeight) * 4) {
        return false;
    }
    const auto convert = [&](int rowBegin, int rowEnd) {
        ConvertRows(*this, toWidth, toHeight, rowBegin, rowEnd, path, rgba.data());
    };
    // At least one band, and never more bands than rows, so none is empty.
    const int n = std::clamp(threads, 1, toHeight);
    std::vector<std::jthread> helpers;
    for (int i = 1; i < n; ++i) {
        // Ten rows on three threads split into 0-3, 3-6 and 6-10, end excluded; the calling thread
        // takes the first.
        helpers.emplace_back([&, i] { convert(toHeight * i / n, toHeight * (i + 1) / n); });
    }
    convert(0, toHeight / n);
    // Destroying a jthread joins it, so all rows are written before true is returned.
    helpers.clear();
    return true;
}

}  // namespace obl
