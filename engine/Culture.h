#pragma once
// Number-formatting culture: what Format writes between and around digits.
//
// Only the parts of a culture that numbers need are modelled: the decimal
// separator, the thousands-group separator (groups of three digits), the minus
// sign and the texts for infinities and NaN. Texts are UTF-8; separators may be
// more than one byte (the no-break spaces of French or Russian grouping).
//
// The current culture is taken once, at first use, from the first of LC_ALL,
// LC_NUMERIC and LANG that is set and non-empty (the order in which POSIX
// resolves LC_NUMERIC). The locale name is read as
// language[_TERRITORY][.codeset][@modifier]:
//
//   unset, "", "C", "POSIX", "C.UTF-8"  -> Invariant(): "." and ","
//   de_CH, de_LI                        -> "." and "’" (Swiss usage)
//   other de_*  (e.g. "de_DE.UTF-8")    -> German separators: "," and "."
//   es it nl pt da tr id el             -> "," and "."
//   fr ru pl sv nb nn no fi cs sk uk hu -> "," and a no-break space (U+00A0;
//                                          French: narrow no-break U+202F)
//   anything else (en_US, ja_JP, ...)   -> "." and ","
//
// The resulting culture is named like .NET names it ("de-DE", "fr-FR"; just the
// language when no territory is given). Tests switch the current culture with
// Culture::ScopedOverride instead of touching the process environment.
//
// Reads of every function here are safe from any thread.

#include <string>
#include <string_view>

namespace obl {

class Culture {
public:
    Culture(std::string name, std::string decimalSeparator, std::string groupSeparator,
            std::string positiveInfinity = "∞", std::string negativeInfinity = "-∞", std::string notANumber = "NaN");

    /// "de-DE", "en-US"; empty for the invariant culture.
    const std::string& Name() const { return _name; }
    const std::string& DecimalSeparator() const { return _decimalSeparator; }
    const std::string& GroupSeparator() const { return _groupSeparator; }
    /// Always "-" (no culture we model writes another minus sign).
    std::string_view NegativeSign() const { return "-"; }
    const std::string& PositiveInfinity() const { return _positiveInfinity; }
    const std::string& NegativeInfinity() const { return _negativeInfinity; }
    const std::string& NotANumber() const { return _notANumber; }

    /// Culture-independent formatting: name "", "." decimal, "," groups,
    /// "Infinity" / "-Infinity" / "NaN".
    static const Culture& Invariant();
    /// "de-DE": decimal comma, "." groups.
    static const Culture& German();
    /// "en-US": decimal point, "," groups.
    static const Culture& English();

    /// The override of the innermost live ScopedOverride, else the culture of
    /// the process environment (read once; see the table above).
    static const Culture& Current();

    /// The culture a POSIX locale name stands for, per the table above.
    static Culture FromLocaleName(std::string_view locale);

    /// The locale name that governs number formatting given the values of
    /// LC_ALL, LC_NUMERIC and LANG (each may be null): the first non-empty one,
    /// else "" (which means "C").
    static std::string_view SelectLocaleName(const char* lcAll, const char* lcNumeric, const char* lang);

    /// Makes `culture` the current culture until destroyed, then restores the
    /// previous override (nest them like scopes). `culture` must outlive this
    /// object. Meant for tests: the switch is process-wide, not per thread.
    class ScopedOverride {
    public:
        explicit ScopedOverride(const Culture& culture);
        ~ScopedOverride();
        ScopedOverride(const ScopedOverride&) = delete;
        ScopedOverride& operator=(const ScopedOverride&) = delete;

    private:
        const Culture* _previous;
    };

private:
    std::string _name;
    std::string _decimalSeparator;
    std::string _groupSeparator;
    std::string _positiveInfinity;
    std::string _negativeInfinity;
    std::string _notANumber;
};

}  // namespace obl
