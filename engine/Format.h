#pragma once
// Composite formatting with numbered placeholders, as .NET's String.Format
// writes it, for the system's log and display texts.
//
//   Format(Culture::German(), "{0:F1} s", 3.5)        -> "3,5 s"
//   Format("Video {0} von {1}{2}", 2, 5, "")          -> "Video 2 von 5"
//   Format("{0}:{1:00} Minuten", 3, 50)               -> "3:50 Minuten"
//
// A placeholder is "{" index ["," width] [":" format] "}":
//   index   decimal digits, 0-based, into the arguments;
//   width   optional, padded with spaces to that many characters (code points),
//           on the left, or on the right when negative ("{0,-6}"); at most 999;
//   format  the argument's format (see engine/FormatArg.h: "F1", "x2", "00",
//           "N0", "D2" ...), everything up to the closing "}".
// "{{" writes "{" and "}}" writes "}".
//
// Faults never throw and never stop the text: a placeholder that cannot be
// filled (index out of range, malformed, unsupported format for its argument)
// is written out unchanged, "{5}" stays "{5}"; an unclosed "{" and a lone "}"
// are written as they are. Arguments no placeholder refers to are ignored.
//
// Numbers use the culture given, or Culture::Current() in the overload without
// one (log texts use the current culture, the download display German).

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "engine/Culture.h"
#include "engine/FormatArg.h"

namespace obl {

/// `pattern` with its placeholders replaced by `args`, numbers in `culture`.
std::string FormatArgs(const Culture& culture, std::string_view pattern, std::span<const FormatArg> args);

template <class... A>
std::string Format(const Culture& culture, std::string_view pattern, const A&... args) {
    const std::array<FormatArg, sizeof...(A)> list{FormatArg(args)...};
    return FormatArgs(culture, pattern, list);
}

/// Format in Culture::Current().
template <class... A>
std::string Format(std::string_view pattern, const A&... args) {
    return Format(Culture::Current(), pattern, args...);
}

}  // namespace obl
