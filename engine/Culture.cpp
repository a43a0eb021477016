/*
 * Turns a locale name into the separators used for writing numbers. Current returns the override
 * if one is set; otherwise it builds one culture from the environment, passing the name chosen by
 * SelectLocaleName to FromLocaleName, which searches the table. The only state that changes is one
 * atomic pointer, which ScopedOverride swaps in and puts back.
 */
#include "engine/Culture.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <utility>

namespace obl {
namespace {

// In UTF-8 this takes two bytes and the narrow one three, so a separator cannot be held in a
// single char.
constexpr std::string_view NoBreakSpace = "\u00A0";
constexpr std::string_view NarrowNoBreakSpace = "\u202F";

// The views refer to string literals, which live for the whole program; FromLocaleName copies them
// into the culture.
struct Separators {
    std::string_view language;
    std::string_view territory;  // empty: any territory
    std::string_view decimal;
    std::string_view group;
};

// First match wins, so territory-specific rows come before their language.
constexpr std::array<Separators, 23> SeparatorTable{{
    {"de", "CH", ".", "’"},        {"de", "LI", ".", "’"},        {"de", "", ",", "."},
    {"es", "", ",", "."},          {"it", "", ",", "."},          {"nl", "", ",", "."},
    {"pt", "", ",", "."},          {"da", "", ",", "."},          {"tr", "", ",", "."},
    {"id", "", ",", "."},          {"el", "", ",", "."},          {"fr", "", ",", NarrowNoBreakSpace},
    {"ru", "", ",", NoBreakSpace}, {"pl", "", ",", NoBreakSpace}, {"sv", "", ",", NoBreakSpace},
    {"nb", "", ",", NoBreakSpace}, {"nn", "", ",", NoBreakSpace}, {"no", "", ",", NoBreakSpace},
    {"fi", "", ",", NoBreakSpace}, {"cs", "", ",", NoBreakSpace}, {"sk", "", ",", NoBreakSpace},
    {"uk", "", ",", NoBreakSpace}, {"hu", "", ",", NoBreakSpace},
}};

std::string Cased(std::string_view s, bool upper) {
    std::string out(s);
    for (char& c : out) {
        // std::toupper and std::tolower are undefined for negative values, which a plain char can
        // hold for non-ASCII bytes.
        const auto u = static_cast<unsigned char>(c);
        c = static_cast<char>(upper ? std::toupper(u) : std::tolower(u));
    }
    return out;
}

// Null means no override. The pointer does not own its culture.
std::atomic<const Culture*> overrideCulture{nullptr};

}  // namespace

Culture::Culture(std::string name, std::string decimalSeparator, std::string groupSeparator,
                 std::string positiveInfinity, std::string negativeInfinity, std::string notANumber)
    : _name(std::move(name))
    , _decimalSeparator(std::move(decimalSeparator))
    , _groupSeparator(std::move(groupSeparator))
    , _positiveInfinity(std::move(positiveInfinity))
    , _negativeInfinity(std::move(negativeInfinity))
    , _notANumber(std::move(notANumber)) {}

const Culture& Culture::Invariant() {
    static const Culture culture("", ".", ",", "Infinity", "-Infinity", "NaN");
    return culture;
}

const Culture& Culture::German() {
    static const Culture culture("de-DE", ",", ".");
    return culture;
}

const Culture& Culture::English() {
    static const Culture culture("en-US", ".", ",");
    return culture;
}

const Culture& Culture::Current() {
    // Acquire pairs with the release in ScopedOverride, so a thread that sees the pointer also
    // sees the finished culture behind it.
    if (const Culture* c = overrideCulture.load(std::memory_order_acquire)) {
        return *c;
    }
    // Skipped while an override is set, so the environment is read at the first call without one;
    // later changes to it have no effect.
    static const Culture fromEnvironment =
        FromLocaleName(SelectLocaleName(std::getenv("LC_ALL"), std::getenv("LC_NUMERIC"), std::getenv("LANG")));
    return fromEnvironment;
}

// The result points into the chosen argument and is valid only as long as that string. An empty
// LC_ALL with LANG "de_DE" gives "de_DE" when LC_NUMERIC is null.
std::string_view Culture::SelectLocaleName(const char* lcAll, const char* lcNumeric, const char* lang) {
    for (const char* value : {lcAll, lcNumeric, lang}) {
        if (value && *value) {
            return value;
        }
    }
    return "";
}

Culture Culture::FromLocaleName(std::string_view locale) {
    // Strip "@modifier" and ".codeset": only language and territory matter.
    locale = locale.substr(0, std::min(locale.find('@'), locale.size()));
    // "de_DE.UTF-8@euro" has lost "@euro" by now and becomes "de_DE" here.
    locale = locale.substr(0, std::min(locale.find('.'), locale.size()));
    if (locale.empty() || locale == "C" || locale == "POSIX") {
        return Invariant();
    }

    // Either separator and any letter case will do: "DE-ch" gives "de" and "CH", named "de-CH".
    // Without a separator the whole text is the language.
    const size_t sep = locale.find_first_of("_-");
    const std::string language = Cased(locale.substr(0, sep), false);
    const std::string territory = sep == std::string_view::npos ? std::string() : Cased(locale.substr(sep + 1), true);
    const std::string name = territory.empty() ? language : language + "-" + territory;

    for (const Separators& row : SeparatorTable) {
        // "de_AT" passes over the CH and LI rows and stops at the open "de" row.
        if (row.language == language && (row.territory.empty() || row.territory == territory)) {
            return Culture(name, std::string(row.decimal), std::string(row.group));
        }
    }
    // Unlike Invariant, this keeps the locale's name and the constructor's default "∞" texts.
    return Culture(name, ".", ",");
}

Culture::ScopedOverride::ScopedOverride(const Culture& culture)
    : _previous(overrideCulture.exchange(&culture, std::memory_order_acq_rel)) {}

// Ending an outer override before an inner one would leave the outer culture current after its
// scope, because the inner one saved that pointer.
Culture::ScopedOverride::~ScopedOverride() { overrideCulture.store(_previous, std::memory_order_release); }

}  // namespace obl
