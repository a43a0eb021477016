// A decoded picture's planes to RGBA: the colour of single codes at the ends
// of each depth and range, where every output pixel takes its samples from
// in pictures of odd sizes with padded rows, on one thread or several, and
// the same bytes from the portable path as from the vector one.

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "engine/PixelPath.h"
#include "engine/PlanePicture.h"

namespace obl::test {
namespace {

using Rgb = std::array<int, 3>;

struct Format {
    int bitDepth;
    bool fullRange;
    PlanePicture::Matrix matrix;
};

// Planes of width × height with rows `padding` samples longer than the
// plane; the padding holds `paddingCode`, so a read past a row shows.
class Planes {
public:
    Planes(Format format, int width, int height, int padding = 0, int paddingCode = 0) {
        _picture.width = width;
        _picture.height = height;
        _picture.bitDepth = format.bitDepth;
        _picture.fullRange = format.fullRange;
        _picture.matrix = format.matrix;
        // Sample size and chroma sizes come from the picture itself, so its width, height and
        // depth must be set before they are asked for.
        const int bytes = _picture.bytesPerSample();
        for (int p = 0; p < 3; ++p) {
            const int w = p == 0 ? width : _picture.chromaWidth();
            const int h = p == 0 ? height : _picture.chromaHeight();
            // Strides count bytes while padding counts samples: a 10-bit luma row of 5 samples
            // with 3 of padding takes (5 + 3) * 2 = 16 bytes.
            _strides[p] = (w + padding) * bytes;
            _store[p].resize(static_cast<std::size_t>(_strides[p]) * h);
            for (int y = 0; y < h; ++y) {
                for (int x = w; x < w + padding; ++x) {
                    Set(p, x, y, paddingCode);
                }
            }
            // Taken after the resize, which may move the buffer. Nothing resizes a store later, so
            // the pointer holds as long as this object lives.
            _picture.planes[p] = {_store[p].data(), _strides[p]};
        }
    }

    // Writes the low byte first, and a second byte only above 8 bits: 940 (0x3ac) becomes ac, 03.
    // Neither x nor the code is checked, which lets the constructor fill the padding and a case
    // store 0xffff in a 10-bit plane.
    void Set(int plane, int x, int y, int code) {
        std::uint8_t* at = _store[plane].data() + static_cast<std::size_t>(y) * _strides[plane] +
                           static_cast<std::size_t>(x) * _picture.bytesPerSample();
        at[0] = static_cast<std::uint8_t>(code & 0xff);
        if (_picture.bitDepth > 8) {
            at[1] = static_cast<std::uint8_t>(code >> 8);
        }
    }

    const PlanePicture& picture() const { return _picture; }

private:
    PlanePicture _picture;
    std::array<int, 3> _strides{};
    std::array<std::vector<std::uint8_t>, 3> _store;
};

// Row 0 is the first row in the buffer. The index is not checked here, so both parameterised tests
// assert the buffer's size before they read pixels.
Rgb PixelAt(const std::vector<std::uint8_t>& rgba, int width, int column, int row) {
    const std::size_t i = (static_cast<std::size_t>(row) * width + column) * 4;
    EXPECT_EQ(rgba[i + 3], 255) << "alpha at " << column << "," << row;
    return {rgba[i], rgba[i + 1], rgba[i + 2]};
}

// The colour of one Y'CbCr triple, from a picture of one pixel.
Rgb ColourOf(Format format, int luma, int cb, int cr) {
    // One sample per plane and no padding leave no choice of sample, so the layout test can take
    // the result as its reference.
    Planes one(format, 1, 1);
    one.Set(0, 0, 0, luma);
    one.Set(1, 0, 0, cb);
    one.Set(2, 0, 0, cr);
    return PixelAt(one.picture().ToRgba(1, 1), 1, 0, 0);
}

constexpr auto k601 = PlanePicture::Matrix::Bt601;
constexpr auto k709 = PlanePicture::Matrix::Bt709;

struct CodeCase {
    std::string name;
    Format format;
    int luma, cb, cr;
    // Compared exactly. Limited 8-bit BT.709 codes 235, 16, 240 stand for Y' 1, Cb -0.5 and Cr
    // 0.5: red is 1 + 1.5748 * 0.5, clamped to 255, and blue is 1 - 1.8556 * 0.5 = 0.0722, which
    // rounds to 18.
    Rgb expected;
};

// GoogleTest prints a failing parameter with this. It finds the operator by argument-dependent
// lookup, so it has to stay in the namespace of CodeCase.
std::ostream& operator<<(std::ostream& out, const CodeCase& c) { return out << c.name; }

class PlanePictureCodesTest : public ::testing::TestWithParam<CodeCase> {};

TEST_P(PlanePictureCodesTest, ConvertsTheCodesToTheColourOfTheirMatrixAndRange) {
    const CodeCase& c = GetParam();
    // Two by two: the four pixels of one chroma sample.
    Planes planes(c.format, 2, 2);
    for (int i = 0; i < 4; ++i) {
        planes.Set(0, i % 2, i / 2, c.luma);
    }
    planes.Set(1, 0, 0, c.cb);
    planes.Set(2, 0, 0, c.cr);
    const auto rgba = planes.picture().ToRgba(2, 2);
    ASSERT_EQ(rgba.size(), 16u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(PixelAt(rgba, 2, i % 2, i / 2), c.expected) << "pixel " << i;
    }
}

// Expected colours from the matrices' equations in real numbers, rounded.
INSTANTIATE_TEST_SUITE_P(
    Codes, PlanePictureCodesTest,
    ::testing::Values(
        CodeCase{"limited8_black", {8, false, k601}, 16, 128, 128, {0, 0, 0}},
        CodeCase{"limited8_white", {8, false, k601}, 235, 128, 128, {255, 255, 255}},
        CodeCase{"limited8_below_black_clamps", {8, false, k601}, 0, 128, 128, {0, 0, 0}},
        CodeCase{"limited8_above_white_clamps", {8, false, k601}, 255, 128, 128, {255, 255, 255}},
        CodeCase{"limited8_709_chroma_ends", {8, false, k709}, 235, 16, 240, {255, 219, 18}},
        CodeCase{"limited8_601_chroma_past_ends", {8, false, k601}, 16, 255, 0, {0, 54, 255}},
        CodeCase{"limited8_709_midtone", {8, false, k709}, 100, 90, 170, {173, 84, 18}},
        CodeCase{"full8_black", {8, true, k601}, 0, 128, 128, {0, 0, 0}},
        CodeCase{"full8_white", {8, true, k601}, 255, 128, 128, {255, 255, 255}},
        CodeCase{"full8_709_chroma_ends", {8, true, k709}, 128, 0, 255, {255, 93, 0}},
        CodeCase{"limited10_black", {10, false, k601}, 64, 512, 512, {0, 0, 0}},
        CodeCase{"limited10_white", {10, false, k601}, 940, 512, 512, {255, 255, 255}},
        CodeCase{"limited10_code0_clamps", {10, false, k601}, 0, 512, 512, {0, 0, 0}},
        CodeCase{"limited10_code1023_clamps", {10, false, k601}, 1023, 512, 512, {255, 255, 255}},
        CodeCase{"limited10_709_chroma_ends", {10, false, k709}, 940, 64, 960, {255, 219, 18}},
        CodeCase{"limited10_709_chroma_past_ends", {10, false, k709}, 0, 1023, 0, {0, 22, 251}},
        CodeCase{"limited10_709_midtone", {10, false, k709}, 500, 300, 700, {211, 113, 15}},
        CodeCase{"full10_black", {10, true, k709}, 0, 512, 512, {0, 0, 0}},
        CodeCase{"full10_white", {10, true, k709}, 1023, 512, 512, {255, 255, 255}},
        CodeCase{"full10_601_chroma_ends", {10, true, k601}, 1023, 0, 1023, {255, 208, 29}},
        // A word with bits above the depth reads as the largest code.
        CodeCase{"limited10_words_past_the_depth", {10, false, k601}, 0xffff, 0xffff, 0xffff, {255, 125, 255}}),
    [](const auto& info) { return info.param.name; });

struct LayoutCase {
    std::string name;
    Format format;
    int width, height;
    int padding;
    int toWidth, toHeight;
    int threads = 1;
};

std::ostream& operator<<(std::ostream& out, const LayoutCase& c) { return out << c.name; }

class PlanePictureLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

// Every sample a code of its own, the padding a colour no sample has: each
// output pixel must show its nearest luma sample and that sample's chroma,
// rows from the bottom.
TEST_P(PlanePictureLayoutTest, EveryPixelShowsItsOwnSamples) {
    const LayoutCase& c = GetParam();
    // Stretches 8-bit codes to the depth, by 1 at 8 bits and by 4 at 10 bits, which makes the
    // padding code 255 or 1020.
    const int scale = 1 << (c.format.bitDepth - 8);
    Planes planes(c.format, c.width, c.height, c.padding, 255 * scale);
    const PlanePicture& picture = planes.picture();
    // Codes must stay distinct and inside the depth's range. The largest picture here, 7 by 5,
    // reaches luma 20 + 54 + 124 + 1 = 199 and, at chroma 3,2, a Cr of 200 - 51 - 58 + 3 = 94.
    // Check these sums before adding a larger case.
    const auto lumaCode = [&](int x, int y) { return (20 + 9 * x + 31 * y) * scale + 1; };
    const auto cbCode = [&](int x, int y) { return (40 + 23 * x + 11 * y) * scale + 2; };
    const auto crCode = [&](int x, int y) { return (200 - 17 * x - 29 * y) * scale + 3; };
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            planes.Set(0, x, y, lumaCode(x, y));
        }
    }
    // Odd sizes need chroma rounded up: in a 5 by 3 picture, luma sample 4,2 uses chroma 2,1.
    for (int y = 0; y < picture.chromaHeight(); ++y) {
        for (int x = 0; x < picture.chromaWidth(); ++x) {
            planes.Set(1, x, y, cbCode(x, y));
            planes.Set(2, x, y, crCode(x, y));
        }
    }
    const auto rgba = picture.ToRgba(c.toWidth, c.toHeight, c.threads);
    ASSERT_EQ(rgba.size(), static_cast<std::size_t>(c.toWidth) * c.toHeight * 4);
    for (int row = 0; row < c.toHeight; ++row) {
        for (int column = 0; column < c.toWidth; ++column) {
            // Nearest sample; the first output row is the picture's last.
            const int x = column * c.width / c.toWidth;
            // Integer division rounds down, so the result stays below the height. Seven rows from
            // 3 give sample row 6 * 3 / 7 = 2 for row 0 and 0 for row 6; two rows from 5 give 2
            // and 0.
            const int y = (c.toHeight - 1 - row) * c.height / c.toHeight;
            // Chroma follows from the chosen luma sample by halving, without blending neighbours:
            // sample 3,2 takes chroma 1,1.
            EXPECT_EQ(PixelAt(rgba, c.toWidth, column, row),
                      ColourOf(c.format, lumaCode(x, y), cbCode(x / 2, y / 2), crCode(x / 2, y / 2)))
                << "output " << column << "," << row << " from sample " << x << "," << y;
        }
    }
}

// After the format come width, height, padding, output width, output height and threads. The
// three-thread case repeats the sampled-up one, with 7 rows that do not divide evenly by 3, and
// must give the same pixels.
INSTANTIATE_TEST_SUITE_P(Layouts, PlanePictureLayoutTest,
                         ::testing::Values(LayoutCase{"odd_8bit_padded", {8, false, k709}, 5, 3, 3, 5, 3},
                                           LayoutCase{"odd_10bit_padded", {10, false, k709}, 5, 3, 3, 5, 3},
                                           LayoutCase{"even_10bit_full", {10, true, k601}, 6, 4, 0, 6, 4},
                                           LayoutCase{"odd_8bit_sampled_down", {8, true, k601}, 7, 5, 2, 3, 2},
                                           LayoutCase{"odd_10bit_sampled_up", {10, false, k601}, 5, 3, 1, 9, 7},
                                           LayoutCase{"rows_on_three_threads", {10, false, k601}, 5, 3, 1, 9, 7, 3},
                                           LayoutCase{"more_threads_than_rows", {8, false, k709}, 5, 3, 3, 5, 3, 8},
                                           LayoutCase{"one_column", {8, false, k601}, 1, 3, 4, 1, 3}),
                         [](const auto& info) { return info.param.name; });

struct PathCase {
    std::string name;
    Format format;
    int width, height;
    int padding;
    int toWidth, toHeight;
};

std::ostream& operator<<(std::ostream& out, const PathCase& c) { return out << c.name; }

class PlanePicturePathsTest : public ::testing::TestWithParam<PathCase> {};

// Codes from a fixed generator over the whole word, so that 10-bit words
// past the depth, codes below black and chroma past its ends all occur; the
// store runs on past the picture, so a path writing past its rows shows.
TEST_P(PlanePicturePathsTest, ThePortablePathGivesTheSameBytesAsTheNativeOne) {
    if (!HasPixelPath(PixelPath::Simd)) {
        GTEST_SKIP() << "only the portable path is built here";
    }
    const PathCase& c = GetParam();
    Planes planes(c.format, c.width, c.height, c.padding, 0xffff);
    const PlanePicture& picture = planes.picture();
    std::uint32_t state = 12345;
    const auto next = [&] {
        state = state * 1664525u + 1013904223u;
        const int code = static_cast<int>(state >> 16);
        // One word in eight past the depth; the others within it.
        return (state & 7) == 0 ? code : code & ((1 << c.format.bitDepth) - 1);
    };
    for (int p = 0; p < 3; ++p) {
        for (int y = 0; y < (p == 0 ? c.height : picture.chromaHeight()); ++y) {
            for (int x = 0; x < (p == 0 ? c.width : picture.chromaWidth()); ++x) {
                planes.Set(p, x, y, next());
            }
        }
    }
    const std::size_t size = static_cast<std::size_t>(c.toWidth) * c.toHeight * 4;
    constexpr std::size_t kPast = 64;
    std::vector<std::uint8_t> portable(size + kPast, 0x5a);
    std::vector<std::uint8_t> native(size + kPast, 0x5a);
    ASSERT_TRUE(picture.ToRgba(std::span(portable).first(size), c.toWidth, c.toHeight, 1, PixelPath::Portable));
    ASSERT_TRUE(picture.ToRgba(std::span(native).first(size), c.toWidth, c.toHeight, 1, PixelPath::Simd));
    EXPECT_EQ(std::vector<std::uint8_t>(native.begin() + size, native.end()), std::vector<std::uint8_t>(kPast, 0x5a))
        << "written past the picture";
    for (std::size_t i = 0; i < size; ++i) {
        ASSERT_EQ(native[i], portable[i])
            << "pixel " << i / 4 % c.toWidth << "," << i / 4 / c.toWidth << " channel " << i % 4;
    }
}

// Widths around the sixteen pixels the SSE2 path takes at a time and the
// thirty-two of its AVX2 blocks (where the CPU has AVX2, a row of 53 takes
// one of each and five pixels more).
INSTANTIATE_TEST_SUITE_P(Paths, PlanePicturePathsTest,
                         ::testing::Values(PathCase{"one_pixel", {8, false, k601}, 1, 1, 0, 1, 1},
                                           PathCase{"fifteen_wide_8bit", {8, false, k709}, 15, 3, 1, 15, 3},
                                           PathCase{"sixteen_wide_8bit_full", {8, true, k601}, 16, 2, 0, 16, 2},
                                           PathCase{"seventeen_wide_10bit", {10, false, k709}, 17, 5, 3, 17, 5},
                                           PathCase{"thirty_three_wide_10bit_full", {10, true, k709}, 33, 4, 0, 33, 4},
                                           PathCase{"both_blocks_8bit", {8, false, k709}, 53, 3, 1, 53, 3},
                                           PathCase{"both_blocks_10bit", {10, false, k601}, 53, 3, 0, 53, 3},
                                           PathCase{"wide_odd_8bit", {8, false, k709}, 101, 7, 5, 101, 7},
                                           PathCase{"wide_10bit_601", {10, false, k601}, 130, 3, 2, 130, 3},
                                           PathCase{"sampled_down_10bit", {10, false, k709}, 101, 7, 5, 37, 5}),
                         [](const auto& info) { return info.param.name; });

TEST(PlanePictureTest, AnInvalidPictureOrSizeConvertsToNothing) {
    Planes planes({8, false, k601}, 2, 2);
    EXPECT_TRUE(planes.picture().ToRgba(0, 2).empty());
    // A negative size has to be refused before it is converted to an unsigned buffer size, where
    // it would become huge.
    EXPECT_TRUE(planes.picture().ToRgba(2, -1).empty());
    // The copy still points at the buffers in planes, so planes must outlive it. Only the depth
    // differs from a picture that converts.
    PlanePicture twelveBits = planes.picture();
    twelveBits.bitDepth = 12;
    EXPECT_TRUE(twelveBits.ToRgba(2, 2).empty());
    PlanePicture noChroma = planes.picture();
    // Just the last plane is emptied, so a check of luma and Cb alone would not pass.
    noChroma.planes[2] = {};
    EXPECT_TRUE(noChroma.ToRgba(2, 2).empty());
}

}  // namespace
}  // namespace obl::test
