/*
 * Converts one picture row at a time from Y'CbCr planes to 8-bit RGBA in fixed-point integers. The
 * constructor turns the picture's matrix, depth and range into one set of integer coefficients,
 * which the row methods then only read. Each row call finds the three plane rows, picks a one-byte
 * or two-byte template, and runs either the full-width path or the column-sampling path. On the
 * full-width path the vector code takes the large blocks and hands the remaining pixels to the
 * portable loop, so both must compute the same sums. The row methods write nothing but the
 * caller's output.
 */
#include "engine/PlaneRows.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#if defined(__SSE2__)
#include <immintrin.h>
#elif defined(__ARM_NEON) && !defined(__ARM_BIG_ENDIAN)
// The NEON code reinterprets loaded bytes as 16-bit lanes, which matches the little-endian sample
// words only on a little-endian machine. Big-endian ARM therefore takes the portable path.
#define OBL_NEON_ROWS 1
#include <arm_neon.h>
#endif

namespace obl {

namespace {

// The vector paths shift by a literal 16, and the x86 ones also split coefficients at bit 16, so
// changing this value alone would make their bytes differ from the portable ones.
constexpr int kFraction = 16;

using Coefficients = PlaneRows::Coefficients;

// Rounds to the nearest 1/65536: the limited-range 8-bit luma factor 255 / 219 = 1.16438 becomes
// 76309.
std::int32_t Fixed(double v) { return static_cast<std::int32_t>(std::lround(v * (1 << kFraction))); }

// Needs a bitDepth of at least 8, since the depth above 8 is used as a shift count.
Coefficients CoefficientsOf(const PlanePicture& picture) {
    const double kr = picture.matrix == PlanePicture::Matrix::Bt709 ? 0.2126 : 0.299;
    const double kb = picture.matrix == PlanePicture::Matrix::Bt709 ? 0.0722 : 0.114;
    // The three luma weights sum to one, so green's share follows from the other two, and the
    // green coefficients below divide by it.
    const double kg = 1.0 - kr - kb;
    // Limited-range levels are the 8-bit ones times this scale: at 10 bits it is 4, so luma starts
    // at 64 and spans 876, and chroma is centred on 512.
    const int scale = 1 << (picture.bitDepth - 8);
    const int maxCode = (1 << picture.bitDepth) - 1;
    const double lumaSpan = picture.fullRange ? maxCode : 219.0 * scale;
    const double chromaSpan = picture.fullRange ? maxCode : 224.0 * scale;
    const double chroma = 255.0 / chromaSpan;
    const int lumaZero = picture.fullRange ? 0 : 16 * scale;
    // Chroma is stored around a midpoint rather than zero, in full range as well, so this offset
    // does not depend on fullRange.
    const int chromaZero = 128 * scale;
    Coefficients k{};
    k.maxCode = maxCode;
    // Stretching the code span to 0..255 is part of the coefficient, so no separate range step is
    // needed per pixel. For limited BT.601 at 8 bits, luma is 76309, crToR 104597 and cbToB
    // 132201.
    k.luma = Fixed(255.0 / lumaSpan);
    k.crToR = Fixed(chroma * 2.0 * (1.0 - kr));
    k.cbToG = Fixed(chroma * 2.0 * (1.0 - kb) * kb / kg);
    k.crToG = Fixed(chroma * 2.0 * (1.0 - kr) * kr / kg);
    k.cbToB = Fixed(chroma * 2.0 * (1.0 - kb));
    // The codes' zeros and the rounding half of the last shift, once per picture.
    const std::int32_t base = (1 << (kFraction - 1)) - k.luma * lumaZero;
    // Subtracting each zero level here lets the loops multiply raw codes. Green has the opposite
    // sign because its chroma terms are subtracted later. With limited BT.601 at 8 bits, base is
    // 32768 - 76309 × 16 = -1188176. Neutral chroma (128, 128) cancels out, so luma 128 gives 128
    // × 76309 - 1188176 = 8579376, which shifts down to 130.
    k.constantR = base - k.crToR * chromaZero;
    k.constantG = base + (k.cbToG + k.crToG) * chromaZero;
    k.constantB = base - k.cbToB * chromaZero;
    return k;
}

// What one chroma pair adds to each channel.
struct ChromaTerms {
    // Each term already includes its channel's constant, so only the luma product is left to add,
    // and two neighbouring pixels can share one set.
    std::int32_t r;
    std::int32_t g;
    std::int32_t b;
};

inline ChromaTerms ChromaOf(const Coefficients& k, int cbCode, int crCode) {
    // Words above the depth's largest code are capped before multiplying, which also keeps the
    // products within 32 bits. For 8-bit samples the cap is 255 and changes nothing.
    const int cb = std::min(cbCode, k.maxCode);
    const int cr = std::min(crCode, k.maxCode);
    return {k.constantR + k.crToR * cr, k.constantG - k.cbToG * cb - k.crToG * cr, k.constantB + k.cbToB * cb};
}

// The rounding half is already in the constants, so the plain shift rounds to nearest. Clamping
// comes after the shift because some code combinations fall outside the RGB range: a negative sum
// becomes 0 and one above 255 becomes 255.
inline std::uint8_t Byte(std::int32_t v) { return static_cast<std::uint8_t>(std::clamp(v >> kFraction, 0, 255)); }

inline void Put(std::uint8_t* out, const Coefficients& k, int lumaCode, const ChromaTerms& c) {
    const std::int32_t luma = k.luma * std::min(lumaCode, k.maxCode);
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
        // Building the word from its two bytes gives the same value on any byte order and needs no
        // alignment.
        return row[2 * x] | (row[2 * x + 1] << 8);
    }
}

struct SourceRow {
    const std::uint8_t* luma;
    const std::uint8_t* cb;
    const std::uint8_t* cr;
};

template <int Bytes>
void PortableFullRow(const SourceRow& src, int width, const Coefficients& k, std::uint8_t* out) {
    // With width 5 this makes two pairs for pixels 0 to 3; pixel 4 is left for the odd-width step.
    const int pairs = width / 2;
    for (int i = 0; i < pairs; ++i, out += 8) {
        const ChromaTerms c = ChromaOf(k, SampleAt<Bytes>(src.cb, i), SampleAt<Bytes>(src.cr, i));
        Put(out, k, SampleAt<Bytes>(src.luma, 2 * i), c);
        Put(out + 4, k, SampleAt<Bytes>(src.luma, 2 * i + 1), c);
    }
    // The last column of an odd width has a chroma sample to itself, which exists because chroma
    // widths round up: at width 5 it is chroma sample 2. Output stops after this one pixel.
    if (width % 2 != 0) {
        const ChromaTerms c = ChromaOf(k, SampleAt<Bytes>(src.cb, pairs), SampleAt<Bytes>(src.cr, pairs));
        Put(out, k, SampleAt<Bytes>(src.luma, width - 1), c);
    }
}

#if defined(__SSE2__)

// The same integers as the portable path, sixteen pixels at a time. SSE2
// multiplies 16 by 16 bits: a coefficient (below 2^18) is split into its low
// word and its high bits, and a product of a code (at most 1023) fits 28 bits.
struct Split {
    __m128i low;
    __m128i high;
};

Split SplitOf(std::int32_t c) {
    // The cast keeps the low word's bits even when it exceeds 32767, so the multiply must treat it
    // as unsigned. For example, 132201 splits into low 1129 and high 2.
    return {_mm_set1_epi16(static_cast<short>(c & 0xFFFF)), _mm_set1_epi16(static_cast<short>(c >> 16))};
}

// Eight codes times a coefficient, as 32-bit lanes: codes 0..3, then 4..7.
struct Wide {
    __m128i first;
    __m128i second;
};

inline Wide Times(__m128i codes, const Split& c) {
    const __m128i low = _mm_mullo_epi16(codes, c.low);
    // The upper word of the product is the carry from the low multiply plus the code times the
    // high bits. For code 240 and 132201: 240 × 1129 = 270960 gives low 8816 and carry 4, then 4 +
    // 240 × 2 = 484, and 484 × 65536 + 8816 = 31728240, the exact product. Interleaving low and
    // high words then forms the 32-bit lanes.
    const __m128i high = _mm_add_epi16(_mm_mulhi_epu16(codes, c.low), _mm_mullo_epi16(codes, c.high));
    return {_mm_unpacklo_epi16(low, high), _mm_unpackhi_epi16(low, high)};
}

inline Wide Plus(Wide a, __m128i c) { return {_mm_add_epi32(a.first, c), _mm_add_epi32(a.second, c)}; }

// Eight codes as 16-bit lanes, words past the depth read as its largest code.
template <int Bytes>
inline __m128i CodesAt(const std::uint8_t* p, __m128i maxCode) {
    if constexpr (Bytes == 1) {
        // Loads exactly eight bytes, so it reads no further than the samples it returns. A byte
        // cannot exceed the 8-bit maximum, so no cap is applied.
        return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
    } else {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // This is an unsigned minimum built from SSE2 operations: the saturating subtraction
        // yields the excess over the maximum, or 0. With 1023, a word of 1030 loses 7 and a word
        // of 500 stays. A signed minimum would take words with the top bit set for negative
        // numbers.
        return _mm_sub_epi16(v, _mm_subs_epu16(v, maxCode));
    }
}

// Sixteen bytes of one channel: the luma terms of 16 pixels plus the chroma
// terms of their 8 pairs; the packs saturate as the portable clamp does.
inline __m128i Channel(const Wide& luma0, const Wide& luma1, const Wide& chroma) {
    // Interleaving the chroma terms with themselves gives c0 c0 c1 c1, one copy for each of the
    // two pixels that share a pair. The shift must be arithmetic so that negative sums stay
    // negative until the packs turn them into 0.
    const __m128i s0 = _mm_srai_epi32(_mm_add_epi32(luma0.first, _mm_unpacklo_epi32(chroma.first, chroma.first)), 16);
    const __m128i s1 = _mm_srai_epi32(_mm_add_epi32(luma0.second, _mm_unpackhi_epi32(chroma.first, chroma.first)), 16);
    const __m128i s2 = _mm_srai_epi32(_mm_add_epi32(luma1.first, _mm_unpacklo_epi32(chroma.second, chroma.second)), 16);
    const __m128i s3 =
        _mm_srai_epi32(_mm_add_epi32(luma1.second, _mm_unpackhi_epi32(chroma.second, chroma.second)), 16);
    return _mm_packus_epi16(_mm_packs_epi32(s0, s1), _mm_packs_epi32(s2, s3));
}

inline void StoreRgba(std::uint8_t* out, __m128i r, __m128i g, __m128i b) {
    const __m128i alpha = _mm_set1_epi8(-1);
    const __m128i rg0 = _mm_unpacklo_epi8(r, g);
    const __m128i rg1 = _mm_unpackhi_epi8(r, g);
    const __m128i ba0 = _mm_unpacklo_epi8(b, alpha);
    const __m128i ba1 = _mm_unpackhi_epi8(b, alpha);
    auto* to = reinterpret_cast<__m128i*>(out);
    _mm_storeu_si128(to, _mm_unpacklo_epi16(rg0, ba0));
    _mm_storeu_si128(to + 1, _mm_unpackhi_epi16(rg0, ba0));
    _mm_storeu_si128(to + 2, _mm_unpacklo_epi16(rg1, ba1));
    _mm_storeu_si128(to + 3, _mm_unpackhi_epi16(rg1, ba1));
}

// Where the CPU has AVX2, two such blocks side by side in the two halves of
// a 256-bit register (thirty-two pixels), the same integers again: SSE2 is
// all that x86-64 promises, so this is chosen when the row runs.
#define OBL_AVX2 __attribute__((target("avx2")))

bool HasAvx2() {
    // The CPU is asked once, on the first call; later rows reuse the answer, and the language
    // makes this initialisation safe when several threads arrive together.
    static const bool has = __builtin_cpu_supports("avx2") != 0;
    return has;
}

struct Split2 {
    __m256i low;
    __m256i high;
};

OBL_AVX2 inline Split2 Split2Of(std::int32_t c) {
    return {_mm256_set1_epi16(static_cast<short>(c & 0xFFFF)), _mm256_set1_epi16(static_cast<short>(c >> 16))};
}

struct Wide2 {
    __m256i first;
    __m256i second;
};

OBL_AVX2 inline Wide2 Times2(__m256i codes, const Split2& c) {
    const __m256i low = _mm256_mullo_epi16(codes, c.low);
    const __m256i high = _mm256_add_epi16(_mm256_mulhi_epu16(codes, c.low), _mm256_mullo_epi16(codes, c.high));
    return {_mm256_unpacklo_epi16(low, high), _mm256_unpackhi_epi16(low, high)};
}

OBL_AVX2 inline Wide2 Plus2(Wide2 a, __m256i c) {
    return {_mm256_add_epi32(a.first, c), _mm256_add_epi32(a.second, c)};
}

OBL_AVX2 inline __m256i AtMost(__m256i v, __m256i maxCode) {
    return _mm256_sub_epi16(v, _mm256_subs_epu16(v, maxCode));
}

// Thirty-two luma codes, each half of the pair holding its block of sixteen:
// pixels 0..7 and 16..23, then 8..15 and 24..31.
template <int Bytes>
OBL_AVX2 inline void LumaCodes2(const std::uint8_t* p, __m256i maxCode, __m256i& first, __m256i& second) {
    if constexpr (Bytes == 1) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        first = _mm256_unpacklo_epi8(v, _mm256_setzero_si256());
        second = _mm256_unpackhi_epi8(v, _mm256_setzero_si256());
    } else {
        const __m256i a = AtMost(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), maxCode);
        const __m256i b = AtMost(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32)), maxCode);
        // The load order is pixels 0..7 and 8..15 in a, 16..23 and 24..31 in b. Taking both low
        // halves, then both high halves, gives the same layout that the in-lane byte unpacks
        // produce above.
        first = _mm256_permute2x128_si256(a, b, 0x20);
        second = _mm256_permute2x128_si256(a, b, 0x31);
    }
}

// Sixteen chroma codes: 0..7 for the first block, 8..15 for the second.
template <int Bytes>
OBL_AVX2 inline __m256i ChromaCodes2(const std::uint8_t* p, __m256i maxCode) {
    if constexpr (Bytes == 1) {
        // Widening keeps the samples in order across the halves, so codes 0..7 sit beside luma
        // pixels 0..15 and codes 8..15 beside pixels 16..31.
        return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    } else {
        return AtMost(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), maxCode);
    }
}

OBL_AVX2 inline __m256i Sum2(__m256i luma, __m256i chroma) {
    return _mm256_srai_epi32(_mm256_add_epi32(luma, chroma), 16);
}

OBL_AVX2 inline __m256i Channel2(const Wide2& luma0, const Wide2& luma1, const Wide2& chroma) {
    const __m256i s0 = Sum2(luma0.first, _mm256_unpacklo_epi32(chroma.first, chroma.first));
    const __m256i s1 = Sum2(luma0.second, _mm256_unpackhi_epi32(chroma.first, chroma.first));
    const __m256i s2 = Sum2(luma1.first, _mm256_unpacklo_epi32(chroma.second, chroma.second));
    const __m256i s3 = Sum2(luma1.second, _mm256_unpackhi_epi32(chroma.second, chroma.second));
    // These packs work within each 128-bit half, as the unpacks do, so the bytes come out as
    // pixels 0..15 and 16..31 in order without a final permute.
    return _mm256_packus_epi16(_mm256_packs_epi32(s0, s1), _mm256_packs_epi32(s2, s3));
}

OBL_AVX2 inline void StoreRgba2(std::uint8_t* out, __m256i r, __m256i g, __m256i b) {
    const __m256i alpha = _mm256_set1_epi8(-1);
    const __m256i rg0 = _mm256_unpacklo_epi8(r, g);
    const __m256i rg1 = _mm256_unpackhi_epi8(r, g);
    const __m256i ba0 = _mm256_unpacklo_epi8(b, alpha);
    const __m256i ba1 = _mm256_unpackhi_epi8(b, alpha);
    const __m256i p0 = _mm256_unpacklo_epi16(rg0, ba0);
    const __m256i p1 = _mm256_unpackhi_epi16(rg0, ba0);
    const __m256i p2 = _mm256_unpacklo_epi16(rg1, ba1);
    const __m256i p3 = _mm256_unpackhi_epi16(rg1, ba1);
    auto* to = reinterpret_cast<__m256i*>(out);
    // Each register holds four pixels of both blocks: p0 has 0..3 and 16..19, p1 has 4..7 and
    // 20..23. The low halves of p0 and p1, then of p2 and p3, give pixels 0..15; the high halves
    // give 16..31.
    _mm256_storeu_si256(to, _mm256_permute2x128_si256(p0, p1, 0x20));
    _mm256_storeu_si256(to + 1, _mm256_permute2x128_si256(p2, p3, 0x20));
    _mm256_storeu_si256(to + 2, _mm256_permute2x128_si256(p0, p1, 0x31));
    _mm256_storeu_si256(to + 3, _mm256_permute2x128_si256(p2, p3, 0x31));
}

// The row's blocks of thirty-two pixels; returns how many pixels it wrote.
template <int Bytes>
OBL_AVX2 int Avx2Blocks(const SourceRow& src, int width, const Coefficients& k, std::uint8_t* out) {
    const __m256i maxCode = _mm256_set1_epi16(static_cast<short>(k.maxCode));
    const Split2 luma = Split2Of(k.luma);
    const Split2 crToR = Split2Of(k.crToR);
    const Split2 cbToG = Split2Of(k.cbToG);
    const Split2 crToG = Split2Of(k.crToG);
    const Split2 cbToB = Split2Of(k.cbToB);
    const __m256i constantR = _mm256_set1_epi32(k.constantR);
    const __m256i constantG = _mm256_set1_epi32(k.constantG);
    const __m256i constantB = _mm256_set1_epi32(k.constantB);
    int x = 0;
    // Only whole blocks are taken, so no load passes the row's last sample and no padding is
    // needed: a width of 70 gives two blocks and returns 64.
    for (; x + 32 <= width; x += 32, out += 128) {
        __m256i y0;
        __m256i y1;
        LumaCodes2<Bytes>(src.luma + x * Bytes, maxCode, y0, y1);
        const Wide2 luma0 = Times2(y0, luma);
        const Wide2 luma1 = Times2(y1, luma);
        const __m256i cb = ChromaCodes2<Bytes>(src.cb + x / 2 * Bytes, maxCode);
        const __m256i cr = ChromaCodes2<Bytes>(src.cr + x / 2 * Bytes, maxCode);
        const Wide2 r = Plus2(Times2(cr, crToR), constantR);
        const Wide2 gb = Times2(cb, cbToG);
        const Wide2 gr = Times2(cr, crToG);
        const Wide2 g{_mm256_sub_epi32(_mm256_sub_epi32(constantG, gb.first), gr.first),
                      _mm256_sub_epi32(_mm256_sub_epi32(constantG, gb.second), gr.second)};
        const Wide2 b = Plus2(Times2(cb, cbToB), constantB);
        StoreRgba2(out, Channel2(luma0, luma1, r), Channel2(luma0, luma1, g), Channel2(luma0, luma1, b));
    }
    return x;
}

#undef OBL_AVX2

template <int Bytes>
void SimdFullRow(const SourceRow& src, int width, const Coefficients& k, std::uint8_t* out) {
    const __m128i maxCode = _mm_set1_epi16(static_cast<short>(k.maxCode));
    const Split luma = SplitOf(k.luma);
    const Split crToR = SplitOf(k.crToR);
    const Split cbToG = SplitOf(k.cbToG);
    const Split crToG = SplitOf(k.crToG);
    const Split cbToB = SplitOf(k.cbToB);
    const __m128i constantR = _mm_set1_epi32(k.constantR);
    const __m128i constantG = _mm_set1_epi32(k.constantG);
    const __m128i constantB = _mm_set1_epi32(k.constantB);
    int x = HasAvx2() ? Avx2Blocks<Bytes>(src, width, k, out) : 0;
    // Avx2Blocks moved its own copy of the pointer, so the output has to be advanced here by four
    // bytes for each pixel written.
    out += static_cast<std::ptrdiff_t>(x) * 4;
    // Handles at most one block after AVX2, or the bulk of the row without it. For width 63, AVX2
    // writes 32 pixels, this loop 16, and the portable code the last 15. As x is a multiple of 16,
    // x / 2 lands exactly on the block's first chroma sample.
    for (; x + 16 <= width; x += 16, out += 64) {
        const Wide luma0 = Times(CodesAt<Bytes>(src.luma + x * Bytes, maxCode), luma);
        const Wide luma1 = Times(CodesAt<Bytes>(src.luma + (x + 8) * Bytes, maxCode), luma);
        const __m128i cb = CodesAt<Bytes>(src.cb + x / 2 * Bytes, maxCode);
        const __m128i cr = CodesAt<Bytes>(src.cr + x / 2 * Bytes, maxCode);
        const Wide r = Plus(Times(cr, crToR), constantR);
        const Wide gb = Times(cb, cbToG);
        const Wide gr = Times(cr, crToG);
        const Wide g{_mm_sub_epi32(_mm_sub_epi32(constantG, gb.first), gr.first),
                     _mm_sub_epi32(_mm_sub_epi32(constantG, gb.second), gr.second)};
        const Wide b = Plus(Times(cb, cbToB), constantB);
        StoreRgba(out, Channel(luma0, luma1, r), Channel(luma0, luma1, g), Channel(luma0, luma1, b));
    }
    // The last pixels, fewer than sixteen, from an even column on.
    PortableFullRow<Bytes>({src.luma + x * Bytes, src.cb + x / 2 * Bytes, src.cr + x / 2 * Bytes}, width - x, k, out);
}

#endif

#if defined(OBL_NEON_ROWS)

// The same integers as the portable path, sixteen pixels at a time: NEON
// multiplies 32-bit lanes, so every product is the portable one as it is.
template <int Bytes>
inline uint16x8_t NeonCodes(const std::uint8_t* p, uint16x8_t maxCode) {
    if constexpr (Bytes == 1) {
        return vmovl_u8(vld1_u8(p));
    } else {
        // Unlike SSE2, NEON has an unsigned 16-bit minimum, so the cap is a single step.
        return vminq_u16(vreinterpretq_u16_u8(vld1q_u8(p)), maxCode);
    }
}

// Eight codes times a coefficient plus a constant, as 32-bit lanes.
struct NeonWide {
    int32x4_t first;
    int32x4_t second;
};

inline NeonWide NeonTimes(uint16x8_t codes, std::int32_t c, std::int32_t plus = 0) {
    const int32x4_t base = vdupq_n_s32(plus);
    // The multiply-accumulate adds the channel constant in the same step. Capped codes are far
    // below the sign bit, so viewing them as signed lanes keeps their values.
    return {vmlaq_n_s32(base, vreinterpretq_s32_u32(vmovl_u16(vget_low_u16(codes))), c),
            vmlaq_n_s32(base, vreinterpretq_s32_u32(vmovl_u16(vget_high_u16(codes))), c)};
}

inline uint8x8_t NeonBytes(int32x4_t luma0, int32x4_t luma1, int32x4_t chroma) {
    // Zipping the chroma with itself repeats each term for its two pixels. The two saturating
    // narrows that follow then clamp to 0..255 as the portable code does.
    const int32x4x2_t pairs = vzipq_s32(chroma, chroma);
    const int16x4_t a = vqmovn_s32(vshrq_n_s32(vaddq_s32(luma0, pairs.val[0]), 16));
    const int16x4_t b = vqmovn_s32(vshrq_n_s32(vaddq_s32(luma1, pairs.val[1]), 16));
    return vqmovun_s16(vcombine_s16(a, b));
}

inline uint8x16_t NeonChannel(const NeonWide& luma0, const NeonWide& luma1, const NeonWide& chroma) {
    return vcombine_u8(NeonBytes(luma0.first, luma0.second, chroma.first),
                       NeonBytes(luma1.first, luma1.second, chroma.second));
}

template <int Bytes>
void SimdFullRow(const SourceRow& src, int width, const Coefficients& k, std::uint8_t* out) {
    const uint16x8_t maxCode = vdupq_n_u16(static_cast<std::uint16_t>(k.maxCode));
    int x = 0;
    for (; x + 16 <= width; x += 16, out += 64) {
        const NeonWide luma0 = NeonTimes(NeonCodes<Bytes>(src.luma + x * Bytes, maxCode), k.luma);
        const NeonWide luma1 = NeonTimes(NeonCodes<Bytes>(src.luma + (x + 8) * Bytes, maxCode), k.luma);
        const uint16x8_t cb = NeonCodes<Bytes>(src.cb + x / 2 * Bytes, maxCode);
        const uint16x8_t cr = NeonCodes<Bytes>(src.cr + x / 2 * Bytes, maxCode);
        const NeonWide r = NeonTimes(cr, k.crToR, k.constantR);
        const NeonWide gb = NeonTimes(cb, k.cbToG);
        const NeonWide gr = NeonTimes(cr, k.crToG);
        const int32x4_t constantG = vdupq_n_s32(k.constantG);
        const NeonWide g{vsubq_s32(vsubq_s32(constantG, gb.first), gr.first),
                         vsubq_s32(vsubq_s32(constantG, gb.second), gr.second)};
        const NeonWide b = NeonTimes(cb, k.cbToB, k.constantB);
        uint8x16x4_t rgba;
        rgba.val[0] = NeonChannel(luma0, luma1, r);
        rgba.val[1] = NeonChannel(luma0, luma1, g);
        rgba.val[2] = NeonChannel(luma0, luma1, b);
        rgba.val[3] = vdupq_n_u8(255);
        // Interleaves the four channel registers into R, G, B, A order and writes all 64 bytes of
        // the block.
        vst4q_u8(out, rgba);
    }
    // The remainder, up to 15 pixels, starts on an even column, so its chroma pairs line up, and
    // the portable loop deals with an odd last column.
    PortableFullRow<Bytes>({src.luma + x * Bytes, src.cb + x / 2 * Bytes, src.cr + x / 2 * Bytes}, width - x, k, out);
}

#endif

template <int Bytes>
void FullRowOf(const SourceRow& src, int width, const Coefficients& k, std::uint8_t* out,
               [[maybe_unused]] PixelPath path) {
#if defined(__SSE2__) || defined(OBL_NEON_ROWS)
    // Where neither vector version is compiled, this choice disappears and every path value gives
    // the portable loop.
    if (path == PixelPath::Simd) {
        SimdFullRow<Bytes>(src, width, k, out);
        return;
    }
#endif
    PortableFullRow<Bytes>(src, width, k, out);
}

template <int Bytes>
void SampledRowOf(const SourceRow& src, const std::vector<int>& columns, const Coefficients& k, std::uint8_t* out) {
    for (const int x : columns) {
        // Chroma is looked up for each output pixel, because sampled columns may repeat, skip or
        // run in any order. Column 5 reads luma 5 and chroma 2. The columns are not checked here,
        // so each must lie within the picture's width.
        const ChromaTerms c = ChromaOf(k, SampleAt<Bytes>(src.cb, x / 2), SampleAt<Bytes>(src.cr, x / 2));
        Put(out, k, SampleAt<Bytes>(src.luma, x), c);
        out += 4;
    }
}

SourceRow RowOf(const PlanePicture& picture, int y) {
    const auto rowOf = [&](int plane, int planeY) {
        // The offset is computed in ptrdiff_t, so a tall picture with a large stride does not
        // overflow int.
        return picture.planes[plane].data + static_cast<std::ptrdiff_t>(planeY) * picture.planes[plane].stride;
    };
    // Two picture rows share one chroma row: rows 4 and 5 both read chroma row 2.
    return {rowOf(0, y), rowOf(1, y / 2), rowOf(2, y / 2)};
}

}  // namespace

// Keeps a reference to the picture, not a copy, so the picture must outlive this object. The
// coefficients are fixed here and would not follow a later change to its depth, range or matrix.
PlaneRows::PlaneRows(const PlanePicture& picture) : _picture(picture), _k(CoefficientsOf(picture)) {}

void PlaneRows::FullRow(int y, std::uint8_t* rgba, PixelPath path) const {
    // The sample size is settled once per row, leaving the inner loops without that branch. The
    // caller provides a row inside the picture and room for width × 4 bytes.
    if (_picture.bytesPerSample() == 1) {
        FullRowOf<1>(RowOf(_picture, y), _picture.width, _k, rgba, path);
    } else {
        FullRowOf<2>(RowOf(_picture, y), _picture.width, _k, rgba, path);
    }
}

void PlaneRows::SampledRow(int y, const std::vector<int>& columns, std::uint8_t* rgba) const {
    // Writes four bytes for each entry of columns, so the output's length follows that list and
    // not the picture's width.
    if (_picture.bytesPerSample() == 1) {
        SampledRowOf<1>(RowOf(_picture, y), columns, _k, rgba);
    } else {
        SampledRowOf<2>(RowOf(_picture, y), columns, _k, rgba);
    }
}

}  // namespace obl
