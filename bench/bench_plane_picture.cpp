// Converting a decoded 3840 × 1920 video picture (YUV 4:2:0 planes, 8 and
// 10 bits) to RGBA, as the software renderer does once per new picture:
// PlanePicture::ToRgba against its peers in the same run: the per-pixel
// floating-point conversion it replaced (kept here only as the yardstick),
// at the picture's own size and sampled down to 2048 × 1024, and on two and
// four threads; and into a kept store on the portable and the SSE2 path
// against libswscale's conversion of the same planes on one thread (FFmpeg
// is a peer here only: engine/ converts on its own, the same bytes on every
// CPU).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/PixelPath.h"
#include "engine/PlanePicture.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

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

// Arguments: bit depth, path (0 portable, 1 SSE2). The store is kept from
// picture to picture, as the software renderer keeps it.
void ToRgbaKept(benchmark::State& state) {
    const auto picture = Picture(static_cast<int>(state.range(0)));
    const PixelPath path = state.range(1) == 0 ? PixelPath::Portable : PixelPath::Simd;
    if (!HasPixelPath(path)) {
        state.SkipWithError("no vector path in this build");
        return;
    }
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(picture->width) * picture->height * 4);
    for (auto _ : state) {
        benchmark::DoNotOptimize(picture->ToRgba(rgba, picture->width, picture->height, 1, path));
        benchmark::ClobberMemory();
    }
}

struct SwsContextFree {
    void operator()(SwsContext* c) const { sws_freeContext(c); }
};

// libswscale's unscaled YUV 4:2:0 to RGBA on one thread, BT.709 limited range
// as the picture is marked, rows written from the bottom as ToRgba writes them.
std::unique_ptr<SwsContext, SwsContextFree> Scaler(const PlanePicture& p) {
    std::unique_ptr<SwsContext, SwsContextFree> c(sws_alloc_context());
    const AVPixelFormat from = p.bitDepth == 8 ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUV420P10LE;
    av_opt_set_int(c.get(), "srcw", p.width, 0);
    av_opt_set_int(c.get(), "srch", p.height, 0);
    av_opt_set_int(c.get(), "src_format", from, 0);
    av_opt_set_int(c.get(), "dstw", p.width, 0);
    av_opt_set_int(c.get(), "dsth", p.height, 0);
    av_opt_set_int(c.get(), "dst_format", AV_PIX_FMT_RGBA, 0);
    av_opt_set_int(c.get(), "sws_flags", SWS_BILINEAR, 0);
    av_opt_set_int(c.get(), "threads", 1, 0);
    if (sws_init_context(c.get(), nullptr, nullptr) < 0) {
        return nullptr;
    }
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(c.get(), bt709, p.fullRange ? 1 : 0, bt709, 1, 0, 1 << 16, 1 << 16);
    return c;
}

void Swscale(benchmark::State& state) {
    const auto picture = Picture(static_cast<int>(state.range(0)));
    const auto scaler = Scaler(*picture);
    if (!scaler) {
        state.SkipWithError("libswscale refused the conversion");
        return;
    }
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(picture->width) * picture->height * 4);
    const int rowBytes = picture->width * 4;
    const std::uint8_t* planes[4] = {picture->planes[0].data, picture->planes[1].data, picture->planes[2].data,
                                     nullptr};
    const int strides[4] = {picture->planes[0].stride, picture->planes[1].stride, picture->planes[2].stride, 0};
    std::uint8_t* last = rgba.data() + static_cast<std::size_t>(picture->height - 1) * rowBytes;
    std::uint8_t* to[4] = {last, nullptr, nullptr, nullptr};
    const int toStrides[4] = {-rowBytes, 0, 0, 0};
    for (auto _ : state) {
        benchmark::DoNotOptimize(sws_scale(scaler.get(), planes, strides, 0, picture->height, to, toStrides));
        benchmark::ClobberMemory();
    }
    // The same conversion: how far its bytes lie from ours.
    const auto ours = picture->ToRgba(picture->width, picture->height);
    int largest = 0;
    double sum = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        const int d = std::abs(static_cast<int>(ours[i]) - static_cast<int>(rgba[i]));
        largest = std::max(largest, d);
        sum += d;
    }
    state.counters["largestDiff"] = largest;
    state.counters["meanDiff"] = sum / static_cast<double>(ours.size());
}

void Peers(benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond)->UseRealTime(); }

BENCHMARK(ToRgbaKept)->ArgsProduct({{8, 10}, {0, 1}})->ArgNames({"bits", "sse2"})->Apply(Peers);
BENCHMARK(Swscale)->Arg(8)->Arg(10)->ArgName("bits")->Apply(Peers);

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
