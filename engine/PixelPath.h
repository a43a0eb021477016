#pragma once
// The two ways the per-pixel loops are built. Both give the same bytes: the
// portable one is plain integers any CPU runs, the other the CPU's vector
// lanes (SSE2, and AVX2 where the CPU has it, on x86; NEON on ARM). The
// portable one is built everywhere, so that tests hold the two against each
// other on every machine they run on.

namespace obl {

enum class PixelPath { Portable, Simd };

#if defined(__SSE2__) || (defined(__ARM_NEON) && !defined(__ARM_BIG_ENDIAN))
inline constexpr PixelPath kNativePixelPath = PixelPath::Simd;
#else
inline constexpr PixelPath kNativePixelPath = PixelPath::Portable;
#endif

/// Whether this build has `path` (the portable one it always has).
constexpr bool HasPixelPath(PixelPath path) { return path == PixelPath::Portable || path == kNativePixelPath; }

}  // namespace obl
