#pragma once
// A UI text element (the legacy UI text): a string drawn in a font at a size,
// aligned in its rectangle. With supportRichText the string may carry the
// simple markup of RichText (<b>, <i>, <color=…>, <size=…>).

#include <memory>
#include <string>

#include "engine/Graphic.h"

namespace obl {

class Font;

class Text : public Graphic {
public:
    enum class TextAnchor {
        UpperLeft,
        UpperCenter,
        UpperRight,
        MiddleLeft,
        MiddleCenter,
        MiddleRight,
        LowerLeft,
        LowerCenter,
        LowerRight,
    };
    enum class HorizontalWrapMode { Wrap, Overflow };
    enum class VerticalWrapMode { Truncate, Overflow };

    /// The shown string, markup included.
    std::string text;
    /// The font, shared with every text using it; absent draws nothing.
    std::shared_ptr<Font> font;
    int fontSize = 14;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool supportRichText = true;
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
    float lineSpacing = 1.0f;

    /// What a reader sees: `text` without its markup when rich text is on,
    /// else `text` as it is.
    std::string PlainText() const;
};

}  // namespace obl
