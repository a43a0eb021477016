#pragma once
// The two ways the per-pixel loops are built. Both give the same bytes: the
// portable one is what a CPU without SSE2 (an ARM headset) runs, and it is
// built on x86 too, so that tests hold the two against each other there.

namespace obl {

enum class PixelPath { Portable, Sse2 };

#if defined(__SSE2__)
inline constexpr PixelPath kNativePixelPath = PixelPath::Sse2;
#else
inline constexpr PixelPath kNativePixelPath = PixelPath::Portable;
#endif

/// Whether this build has `path` (the portable one it always has).
constexpr bool HasPixelPath(PixelPath path) { return path == PixelPath::Portable || path == kNativePixelPath; }

}  // namespace obl
