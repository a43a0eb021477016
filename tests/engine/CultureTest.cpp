/*
 * Checks how a locale name becomes a culture with its number separators, and how the current
 * culture is chosen. Without an override it comes from the environment variables; a scoped
 * override replaces it until its scope ends. Overrides nest, and other threads see them too.
 */
#include "engine/Culture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace obl {
namespace {

struct LocaleCase {
    const char* locale;
    const char* name;
    const char* decimal;
    const char* group;
};

// The codeset after the dot and the modifier after the @ are dropped, the underscore becomes a
// hyphen, and case is evened out: "DE_de" gives "de-DE". The region can change the separators, as
// de_CH does against plain de. French groups with a narrow no-break space, Russian and Swedish
// with a no-break space.
TEST(CultureTest, LocaleNamesMapToSeparators) {
    const std::vector<LocaleCase> cases{
        {"", "", ".", ","},
        {"C", "", ".", ","},
        {"POSIX", "", ".", ","},
        {"C.UTF-8", "", ".", ","},
        {"en_US.UTF-8", "en-US", ".", ","},
        {"en_GB", "en-GB", ".", ","},
        {"de_DE.UTF-8", "de-DE", ",", "."},
        {"de_DE@euro", "de-DE", ",", "."},
        {"de_AT.ISO-8859-1", "de-AT", ",", "."},
        {"de", "de", ",", "."},
        {"de_CH.UTF-8", "de-CH", ".", "’"},
        {"es_ES.UTF-8", "es-ES", ",", "."},
        {"it_IT", "it-IT", ",", "."},
        {"fr_FR.UTF-8@euro", "fr-FR", ",", "\u202F"},
        {"ru_RU.UTF-8", "ru-RU", ",", "\u00A0"},
        {"sv_SE", "sv-SE", ",", "\u00A0"},
        {"ja_JP.eucJP", "ja-JP", ".", ","},
        {"DE_de", "de-DE", ",", "."},
    };
    for (const LocaleCase& c : cases) {
        SCOPED_TRACE(c.locale);
        const Culture culture = Culture::FromLocaleName(c.locale);
        EXPECT_EQ(culture.Name(), c.name);
        EXPECT_EQ(culture.DecimalSeparator(), c.decimal);
        EXPECT_EQ(culture.GroupSeparator(), c.group);
    }
}

// An empty variable counts as unset, so the search goes on to the next one. With nothing set the
// result is the empty name, which maps to the invariant culture.
TEST(CultureTest, FirstNonEmptyOfLcAllLcNumericLang) {
    EXPECT_EQ(Culture::SelectLocaleName(nullptr, nullptr, nullptr), "");
    EXPECT_EQ(Culture::SelectLocaleName(nullptr, nullptr, "en_US"), "en_US");
    EXPECT_EQ(Culture::SelectLocaleName(nullptr, "de_DE", "en_US"), "de_DE");
    EXPECT_EQ(Culture::SelectLocaleName("", "de_DE", "en_US"), "de_DE");
    EXPECT_EQ(Culture::SelectLocaleName("fr_FR", "de_DE", "en_US"), "fr_FR");
    EXPECT_EQ(Culture::SelectLocaleName("", "", ""), "");
}

TEST(CultureTest, BuiltInCultures) {
    EXPECT_EQ(Culture::German().Name(), "de-DE");
    EXPECT_EQ(Culture::German().DecimalSeparator(), ",");
    EXPECT_EQ(Culture::German().GroupSeparator(), ".");
    EXPECT_EQ(Culture::Invariant().Name(), "");
    EXPECT_EQ(Culture::Invariant().DecimalSeparator(), ".");
    EXPECT_EQ(Culture::Invariant().PositiveInfinity(), "Infinity");
    EXPECT_EQ(Culture::English().Name(), "en-US");
}

TEST(CultureTest, CurrentFollowsTheEnvironmentWithoutOverride) {
    // Worked out from the same variables, so the test holds under whatever locale the machine has.
    // It needs no override to be active.
    const Culture expected = Culture::FromLocaleName(
        Culture::SelectLocaleName(std::getenv("LC_ALL"), std::getenv("LC_NUMERIC"), std::getenv("LANG")));
    EXPECT_EQ(Culture::Current().Name(), expected.Name());
    EXPECT_EQ(Culture::Current().DecimalSeparator(), expected.DecimalSeparator());
}

TEST(CultureTest, ScopedOverridesNestAndRestore) {
    const std::string environmentName = Culture::Current().Name();
    {
        const Culture::ScopedOverride outer(Culture::German());
        // Comparing addresses shows that Current() hands out the very object that was set, and
        // that German() returns the same object each time.
        EXPECT_EQ(&Culture::Current(), &Culture::German());
        {
            const Culture::ScopedOverride inner(Culture::English());
            EXPECT_EQ(&Culture::Current(), &Culture::English());
        }
        EXPECT_EQ(&Culture::Current(), &Culture::German());
    }
    EXPECT_EQ(Culture::Current().Name(), environmentName);
}

TEST(CultureTest, OverrideIsSeenFromOtherThreads) {
    const Culture::ScopedOverride german(Culture::German());
    std::string seen;
    // An override kept per thread would be missed here. The join puts the write to seen before the
    // read below.
    std::thread reader([&] { seen = Culture::Current().DecimalSeparator(); });
    reader.join();
    EXPECT_EQ(seen, ",");
}

}  // namespace
}  // namespace obl
