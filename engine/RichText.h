#pragma once
// The simple rich-text markup of UI texts:
//   <b>…</b>  <i>…</i>  <color=#RRGGBB[AA]>…</color> or <color=red>…</color>
//   <size=30>…</size> (absolute) or <size=70%>…</size> (relative to the text's size)
// Tags nest. Only well-formed tags that close in the right order count as
// markup; anything else (unknown tags, stray closing tags, tags left open at
// the end, bad values) stays in the text as written, as the UI shows it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Math.h"

namespace obl {

class RichText {
public:
    /// A stretch of text with one style.
    struct Run {
        std::string text;
        bool bold = false;
        bool italic = false;
        /// Absent: the element's own colour.
        std::optional<Color> color;
        /// Absent: the element's own size.
        std::optional<float> size;
        /// True when `size` is a fraction of the element's size (70% → 0.7).
        bool sizeRelative = false;

        bool operator==(const Run&) const = default;
    };

    /// The text split into styled runs; adjacent runs differ in style.
    static std::vector<Run> Parse(std::string_view markup);
    /// The text without its markup.
    static std::string Strip(std::string_view markup);
    /// A colour value of a <color> tag: "#RRGGBB", "#RRGGBBAA" or a name
    /// (black, blue, green, grey, red, white, yellow, …); absent when invalid.
    static std::optional<Color> ParseColor(std::string_view value);
};

}  // namespace obl
