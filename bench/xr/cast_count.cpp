// Counts the dynamic_casts of the thread that ends the OpenXR frames, frame
// by frame: preloaded into `obl run --xr`, it stands between the program and
// the C++ runtime's __dynamic_cast and the loader's xrEndFrame, so the
// program is measured as built. At exit it writes the frames counted and the
// casts per frame (median, 99th percentile, maximum) to $OBL_CAST_COUNT_FILE.
// A process that never ends a frame (the server, the runtime's service)
// writes nothing.
//   export OBL_CAST_COUNT_FILE=$PWD/casts.txt
//   LD_PRELOAD=$PWD/build/bench/libobl_cast_count.so bench/xr/bench_xr_frame.sh build
#include <dlfcn.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

thread_local std::uint64_t t_casts = 0;

struct Frames {
    std::vector<std::uint64_t> casts;

    Frames() { casts.reserve(1 << 16); }
    ~Frames() {
        const char* path = std::getenv("OBL_CAST_COUNT_FILE");
        if (casts.size() < 2 || !path) {
            return;
        }
        // The first frame also pays for the scene's first build.
        std::vector<std::uint64_t> sorted(casts.begin() + 1, casts.end());
        std::sort(sorted.begin(), sorted.end());
        const auto at = [&](double q) { return sorted[static_cast<std::size_t>(q * double(sorted.size() - 1))]; };
        if (std::FILE* f = std::fopen(path, "a")) {
            std::fprintf(f, "frames %zu, dynamic_casts per frame: median %llu, p99 %llu, max %llu\n", sorted.size(),
                         static_cast<unsigned long long>(at(0.5)), static_cast<unsigned long long>(at(0.99)),
                         static_cast<unsigned long long>(sorted.back()));
            std::fclose(f);
        }
    }
};

Frames g_frames;

}  // namespace

extern "C" {

void* __dynamic_cast(const void* object, const void* from, const void* to, std::ptrdiff_t hint) {
    using Cast = void* (*)(const void*, const void*, const void*, std::ptrdiff_t);
    static const auto real = reinterpret_cast<Cast>(dlsym(RTLD_NEXT, "__dynamic_cast"));
    ++t_casts;
    return real(object, from, to, hint);
}

// The loader's signature, without its headers: a handle and a pointer in, a
// 32-bit result out.
std::int32_t xrEndFrame(void* session, const void* info) {
    using End = std::int32_t (*)(void*, const void*);
    static const auto real = reinterpret_cast<End>(dlsym(RTLD_NEXT, "xrEndFrame"));
    if (g_frames.casts.size() < g_frames.casts.capacity()) {
        g_frames.casts.push_back(t_casts);
    }
    t_casts = 0;
    return real(session, info);
}
}
