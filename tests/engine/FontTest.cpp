// Built-in fonts and the fallback from the legacy UI font to the older one.

#include <gtest/gtest.h>

#include "engine/Font.h"

namespace obl::test {
namespace {

// Checks how built-in fonts are looked up by name, with and without a second name to fall back on.
// Scoped guards hide a font while they live, so the same lookup is made before, during and after a
// block to show that its answer follows the guards.
TEST(FontTest, BuiltinsAreKnownByNameAndShared) {
    for (auto name : {Font::kLegacyRuntime, Font::kArial}) {
        auto font = Font::GetBuiltin(name);
        ASSERT_NE(font, nullptr) << name;
        EXPECT_EQ(font->Name(), name);
        EXPECT_EQ(Font::GetBuiltin(name), font);
    }
    EXPECT_EQ(Font::GetBuiltin("Comic.ttf"), nullptr);
    EXPECT_EQ(Font::GetBuiltin(""), nullptr);
}

TEST(FontTest, FallbackIsUsedOnlyWhileTheFirstChoiceIsUnavailable) {
    EXPECT_EQ(Font::GetBuiltin(Font::kLegacyRuntime, Font::kArial)->Name(), Font::kLegacyRuntime);
    {
        Font::ScopedUnavailable missing{std::string(Font::kLegacyRuntime)};
        EXPECT_EQ(Font::GetBuiltin(Font::kLegacyRuntime), nullptr);
        auto font = Font::GetBuiltin(Font::kLegacyRuntime, Font::kArial);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->Name(), Font::kArial);
        {
            Font::ScopedUnavailable alsoMissing{std::string(Font::kArial)};
            // With both names hidden there is nothing left to fall back on, so the result is null.
            EXPECT_EQ(Font::GetBuiltin(Font::kLegacyRuntime, Font::kArial), nullptr);
        }
    }
    EXPECT_EQ(Font::GetBuiltin(Font::kLegacyRuntime, Font::kArial)->Name(), Font::kLegacyRuntime);
}

TEST(FontTest, HidingNests) {
    Font::ScopedUnavailable outer{std::string(Font::kArial)};
    { Font::ScopedUnavailable inner{std::string(Font::kArial)}; }
    // The inner guard has ended but the outer one still holds, so ending one guard must not undo
    // the other.
    EXPECT_EQ(Font::GetBuiltin(Font::kArial), nullptr);
}

}  // namespace
}  // namespace obl::test
