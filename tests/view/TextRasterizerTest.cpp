#include "view/TextRasterizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace obl::view {
namespace {

RichText::Run Plain(std::string text) {
    RichText::Run run;
    run.text = std::move(text);
    return run;
}

// The rows of a raster that hold ink, top row first, folded into runs of
// consecutive inked rows: one run per drawn line of text.
std::vector<std::pair<int, int>> InkedBands(const TextRasterizer::Raster& r) {
    std::vector<std::pair<int, int>> bands;
    bool inBand = false;
    for (int fromTop = 0; fromTop < r.pixels.height; ++fromTop) {
        const int row = r.pixels.height - 1 - fromTop;
        bool ink = false;
        for (int x = 0; x < r.pixels.width && !ink; ++x) {
            ink = r.pixels.rgba[(static_cast<std::size_t>(row) * r.pixels.width + x) * 4 + 3] > 0;
        }
        if (ink && !inBand) {
            bands.emplace_back(fromTop, fromTop);
        }
        if (ink) {
            bands.back().second = fromTop;
        }
        inBand = ink;
    }
    return bands;
}

struct LineCase {
    const char* name;
    std::string text;
    float width;
    int lines;
};

class TextLinesTest : public ::testing::TestWithParam<LineCase> {};

// A wrapped or broken line must stand below the one before it, also when it
// is the text's last word, which once made a line without height that was
// drawn over the line above.
TEST_P(TextLinesTest, EachLineIsDrawnBelowTheOneBefore) {
    TextRasterizer rasterizer;
    if (!rasterizer.available()) {
        GTEST_SKIP() << "no font";
    }
    TextBlock block;
    block.runs = {Plain(GetParam().text)};
    block.fontSize = 20;
    block.truncate = false;
    const auto raster = rasterizer.Draw(block, {GetParam().width, 200.0f}, 1.0f);
    ASSERT_TRUE(raster);
    const auto bands = InkedBands(*raster);
    ASSERT_EQ(static_cast<int>(bands.size()), GetParam().lines);
    for (std::size_t i = 1; i < bands.size(); ++i) {
        EXPECT_GE(bands[i].first - bands[i - 1].first, 18) << "line " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, TextLinesTest,
                         ::testing::Values(LineCase{"OneLine", "Ja Nein", 400.0f, 1},
                                           LineCase{"LastWordWrapped", "Ja Nein", 40.0f, 2},
                                           LineCase{"ThreeWordsWrapped", "Ja Nein Ja", 40.0f, 3},
                                           LineCase{"LineBreak", "Ja\nNein", 400.0f, 2}),
                         [](const auto& info) { return info.param.name; });

// The words of one inked band: runs of ink parted by gaps of at least
// `space` columns, as a space parts words and no two letters are parted.
int WordsInBand(const TextRasterizer::Raster& r, std::pair<int, int> band, int space) {
    int words = 0;
    int gap = space;
    for (int x = 0; x < r.pixels.width; ++x) {
        bool ink = false;
        for (int fromTop = band.first; fromTop <= band.second && !ink; ++fromTop) {
            const int row = r.pixels.height - 1 - fromTop;
            ink = r.pixels.rgba[(static_cast<std::size_t>(row) * r.pixels.width + x) * 4 + 3] > 0;
        }
        if (ink && gap >= space) {
            ++words;
        }
        gap = ink ? 0 : gap + 1;
    }
    return words;
}

struct BalanceCase {
    const char* name;
    std::string text;
    float width;
    int fontSize;
    /// The words of each line, as the most even breaks give them.
    std::vector<int> words;
};

class LineBalanceTest : public ::testing::TestWithParam<BalanceCase> {};

// A wrapped paragraph keeps the fewest lines it needs and shares its words
// out among them, so no last line holds one word that could have company.
TEST_P(LineBalanceTest, WrapsIntoEvenLines) {
    TextRasterizer rasterizer;
    if (!rasterizer.available()) {
        GTEST_SKIP() << "no font";
    }
    const BalanceCase& c = GetParam();
    TextBlock block;
    block.runs = {Plain(c.text)};
    block.fontSize = c.fontSize;
    block.alignment = Text::TextAnchor::MiddleCenter;
    block.truncate = false;
    const auto raster = rasterizer.Draw(block, {c.width, 400.0f}, 1.0f);
    ASSERT_TRUE(raster);
    std::vector<int> words;
    for (const auto& band : InkedBands(*raster)) {
        words.push_back(WordsInBand(*raster, band, c.fontSize / 4));
    }
    EXPECT_EQ(words, c.words);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LineBalanceTest,
    ::testing::Values(
        // The start question's first sentence on its 940-unit field.
        BalanceCase{"Question", "Die Videos der Schule sind noch nicht alle auf der Brille.", 940.0f, 40, {5, 6}},
        // The stoves' stage failure on the message panel's 840 units.
        BalanceCase{"StageFailure", "Das Video von Station 2 von 5 lässt sich nicht abspielen.", 840.0f, 30, {6, 5}},
        BalanceCase{"OneLineStaysOne", "Ja Nein", 400.0f, 20, {2}},
        BalanceCase{"NoBetterBreak", "Ja Nein", 40.0f, 20, {1, 1}},
        // Each paragraph balanced on its own (every word with a tall letter,
        // so that a line's i-dots join its band).
        BalanceCase{"Paragraphs", "Holz Feld Tal Dach\nHolz Feld Tal Dach Blatt", 160.0f, 20, {2, 2, 3, 2}}),
    [](const auto& info) { return info.param.name; });

TEST(TextRasterizerTest, AnEmptyFirstLineTakesItsHeight) {
    TextRasterizer rasterizer;
    if (!rasterizer.available()) {
        GTEST_SKIP() << "no font";
    }
    TextBlock block;
    block.fontSize = 20;
    block.runs = {Plain("Nein")};
    const auto oneLine = rasterizer.Draw(block, {400.0f, 200.0f}, 1.0f);
    block.runs = {Plain("\nNein")};
    const auto secondLine = rasterizer.Draw(block, {400.0f, 200.0f}, 1.0f);
    ASSERT_TRUE(oneLine && secondLine);
    const auto a = InkedBands(*oneLine);
    const auto b = InkedBands(*secondLine);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_GE(b[0].first - a[0].first, 18);
}

}  // namespace
}  // namespace obl::view
