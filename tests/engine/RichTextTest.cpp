// Rich-text markup: what counts as a tag, what stays literal, and the styles.

#include <gtest/gtest.h>

#include "engine/RichText.h"
#include "engine/Text.h"
#include "tests/support/CaseName.h"
#include "tests/support/EngineFixture.h"

namespace obl::test {
namespace {

// Feeds marked-up strings to the rich-text parser and compares what comes back: Strip for the text
// without tags, Parse for styled runs, ParseColor for single colour values, and a Text component's
// PlainText for the switch that turns markup on and off. The table rows pair markup with the plain
// text expected from Strip. Where both are the same string, the row pins that malformed, unknown
// or unmatched markup stays literal.
struct StripCase {
    const char* name;
    const char* markup;
    const char* plain;
};

class RichTextStripTest : public ::testing::TestWithParam<StripCase> {};

TEST_P(RichTextStripTest, StripsOnlyWellFormedMatchedTags) {
    EXPECT_EQ(RichText::Strip(GetParam().markup), GetParam().plain) << GetParam().markup;
}

// CrossedTags shows how overlap is settled: the italic pair is removed although the bold closing
// tag lies between its ends, and both bold tags then stay as text.
INSTANTIATE_TEST_SUITE_P(
    Cases, RichTextStripTest,
    ::testing::Values(StripCase{"Empty", "", ""}, StripCase{"PlainText", "Schule", "Schule"},
                      StripCase{"BoldAndItalic", "<b>fett</b> und <i>schräg</i>", "fett und schräg"},
                      StripCase{"SizeAfterALineBreak", "Öfen\n<size=70%>Videos fehlen</size>", "Öfen\nVideos fehlen"},
                      StripCase{"ColourByHexWithAlpha", "<color=#FF000080>rot</color>", "rot"},
                      StripCase{"NestedColourAndSize", "<color=red><size=30>x</size></color>", "x"},
                      StripCase{"QuotedColourName", "<color=\"white\">x</color>", "x"},
                      // Not markup: stays as written.
                      StripCase{"AngleBrackets", "a < b > c", "a < b > c"},
                      StripCase{"UnknownTag", "<u>x</u>", "<u>x</u>"},
                      StripCase{"StrayClosingTag", "stray </b>", "stray </b>"},
                      StripCase{"TagLeftOpen", "<b>left open", "<b>left open"},
                      StripCase{"UnknownColour", "<color=nosuch>x</color>", "<color=nosuch>x</color>"},
                      StripCase{"SizeZero", "<size=0>x</size>", "<size=0>x</size>"},
                      StripCase{"SizeNotANumber", "<size=big>x</size>", "<size=big>x</size>"},
                      StripCase{"CrossedTags", "<b><i>x</b></i>", "<b>x</b>"}, StripCase{"TagCutShort", "<b", "<b"}),
    RowName{});

// A change of style starts a new run, and nested styles add up: C is bold from the outer tag and
// green from the inner one.
TEST(RichTextTest, ParseGivesStyledRuns) {
    const auto runs = RichText::Parse("A<b>B<color=#00FF00>C</color></b><size=70%>D</size>");
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0].text, "A");
    EXPECT_FALSE(runs[0].bold || runs[0].italic || runs[0].color || runs[0].size);
    EXPECT_EQ(runs[1].text, "B");
    EXPECT_TRUE(runs[1].bold);
    EXPECT_EQ(runs[2].text, "C");
    EXPECT_TRUE(runs[2].bold);
    // Six hex digits give no alpha, so it becomes 1; the byte pairs 00, FF, 00 scale to 0, 1, 0.
    EXPECT_EQ(runs[2].color, Color(0, 1, 0, 1));
    EXPECT_EQ(runs[3].text, "D");
    EXPECT_FALSE(runs[3].bold);
    // 70% is stored as the factor 0.7, with sizeRelative telling it from an absolute size. An
    // unset size falls back to 0 and fails the comparison.
    EXPECT_FLOAT_EQ(runs[3].size.value_or(0), 0.7f);
    EXPECT_TRUE(runs[3].sizeRelative);
}

TEST(RichTextTest, ColourValues) {
    EXPECT_EQ(RichText::ParseColor("#FFFFFF"), Color::White());
    EXPECT_EQ(RichText::ParseColor("#00000000"), Color::Clear());
    EXPECT_EQ(RichText::ParseColor("black"), Color::Black());
    // Covers wrong digit counts, a letter outside hex, and a capitalised name, as names are
    // case-sensitive. The last has the right length but a sign, which strtol-like number parsers
    // would accept.
    for (const char* bad : {"", "#", "#FFF", "#GGGGGG", "#FFFFFFF", "Red", "#+FFFFF"}) {
        EXPECT_FALSE(RichText::ParseColor(bad).has_value()) << bad;
    }
}

class TextTest : public EngineTest {};

TEST_F(TextTest, PlainTextStripsMarkupOnlyWithRichTextOn) {
    Text& text = engine().CreateObject("Label").AddComponent<Text>();
    text.text = "Ja\n<size=70%>gesperrt</size>";
    EXPECT_EQ(text.PlainText(), "Ja\ngesperrt");
    // The text itself is left alone, so the second result differs through the switch only.
    text.supportRichText = false;
    EXPECT_EQ(text.PlainText(), text.text);
}

}  // namespace
}  // namespace obl::test
