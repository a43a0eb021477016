// Converting a decoded 3840 × 1920 video picture (YUV 4:2:0 planes, 8 and
// 10 bits) to RGBA, as the software renderer does once per new picture:
// PlanePicture::ToRgba against its peer in the same run, the per-pixel
// floating-point conversion it replaced (kept here only as the yardstick),
// at the picture's own size and sampled down to 2048 × 1024, and on two and
// four threads.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/PlanePicture.h"

namespace {

using namespace obl;

// Planes with every code of the depth in use, so no branch predicts the colour.
std::shared_ptr<const PlanePicture> Picture(int bitDepth) {
    auto picture = std::make_shared<PlanePicture>();
    picture->width = 3840;
    picture->height = 1920;
    picture->bitDepth = bitDepth;
    picture->matrix = PlanePicture::Matrix::Bt709;
    const int bytes = picture->bytesPerSample();
    auto store = std::make_shared<std::vector<std::vector<std::uint8_t>>>();
    const int sizes[3][2] = {{picture->width, picture->height},
                             {picture->chromaWidth(), picture->chromaHeight()},
                             {picture->chromaWidth(), picture->chromaHeight()}};
    for (int p = 0; p < 3; ++p) {
        // Rows padded as a decoder pads them.
        const int stride = (sizes[p][0] * bytes + 63) / 64 * 64;
        auto& plane = store->emplace_back(static_cast<std::size_t>(stride) * sizes[p][1]);
        const int codes = 1 << bitDepth;
        for (std::size_t i = 0; i < plane.size() / bytes; ++i) {
            const int code = static_cast<int>((i * (7 + 2 * p)) % codes);
            plane[i * bytes] = static_cast<std::uint8_t>(code & 0xff);
            if (bytes == 2) {
                plane[i * bytes + 1] = static_cast<std::uint8_t>(code >> 8);
            }
        }
        picture->planes[p] = {plane.data(), stride};
    }
    picture->owner = store;
    return picture;
}

// The conversion as it was: one pixel at a time in floating point.
std::vector<std::uint8_t> FloatRgba(const PlanePicture& p, int toWidth, int toHeight) {
    const int bytes = p.bytesPerSample();
    const float scale = static_cast<float>(1 << (p.bitDepth - 8));
    const float lumaZero = p.fullRange ? 0.0f : 16.0f * scale;
    const float lumaSpan = p.fullRange ? static_cast<float>((1 << p.bitDepth) - 1) : 219.0f * scale;
    const float chromaZero = 128.0f * scale;
    const float chromaSpan = p.fullRange ? static_cast<float>((1 << p.bitDepth) - 1) : 224.0f * scale;
    const float kr = p.matrix == PlanePicture::Matrix::Bt709 ? 0.2126f : 0.299f;
    const float kb = p.matrix == PlanePicture::Matrix::Bt709 ? 0.0722f : 0.114f;
    const float kg = 1.0f - kr - kb;
    const float crToR = 2.0f * (1.0f - kr), cbToG = 2.0f * (1.0f - kb) * kb / kg;
    const float crToG = 2.0f * (1.0f - kr) * kr / kg, cbToB = 2.0f * (1.0f - kb);
    const auto sample = [&](int plane, int x, int y) {
        const std::uint8_t* row = p.planes[plane].data + static_cast<std::ptrdiff_t>(y) * p.planes[plane].stride;
        return static_cast<float>(bytes == 1 ? row[x] : row[2 * x] | (row[2 * x + 1] << 8));
    };
    const auto byte = [](float v) {
        return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
    };
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(toWidth) * toHeight * 4);
    std::uint8_t* out = rgba.data();
    for (int row = 0; row < toHeight; ++row) {
        const auto y = static_cast<int>((static_cast<long long>(toHeight - 1 - row) * p.height) / toHeight);
        for (int column = 0; column < toWidth; ++column, out += 4) {
            const auto x = static_cast<int>((static_cast<long long>(column) * p.width) / toWidth);
            const float luma = (sample(0, x, y) - lumaZero) / lumaSpan;
            const float cb = (sample(1, x / 2, y / 2) - chromaZero) / chromaSpan;
            const float cr = (sample(2, x / 2, y / 2) - chromaZero) / chromaSpan;
            out[0] = byte(luma + crToR * cr);
            out[1] = byte(luma - cbToG * cb - crToG * cr);
            out[2] = byte(luma + cbToB * cb);
            out[3] = 255;
        }
    }
    return rgba;
}

// Arguments: bit depth, output width, output height, threads (ToRgba only).
void ToRgba(benchmark::State& state) {
    const auto picture = Picture(static_cast<int>(state.range(0)));
    const int threads = static_cast<int>(state.range(3));
    for (auto _ : state) {
        auto rgba = picture->ToRgba(static_cast<int>(state.range(1)), static_cast<int>(state.range(2)), threads);
        benchmark::DoNotOptimize(rgba.data());
    }
}

void FloatPerPixel(benchmark::State& state) {
    const auto picture = Picture(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto rgba = FloatRgba(*picture, static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
        benchmark::DoNotOptimize(rgba.data());
    }
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (const int depth : {8, 10}) {
        b->Args({depth, 3840, 1920, 1})->Args({depth, 2048, 1024, 1});
    }
    b->ArgNames({"bits", "w", "h", "threads"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(ToRgba)->Apply(Sizes);
// As a software renderer with `threads` shares its rows out.
BENCHMARK(ToRgba)
    ->Args({8, 3840, 1920, 2})
    ->Args({8, 3840, 1920, 4})
    ->ArgNames({"bits", "w", "h", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(FloatPerPixel)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
