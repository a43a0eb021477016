#pragma once
// What the preview window draws over the head view for an author: a small
// cross at the view's centre (where the head points, where the gaze ray
// goes) and one line of text along the bottom on a dark band. The line's
// picture is laid out again only when its text changes. Main thread only.

#include <optional>
#include <string>

#include "view/HeadViewRenderer.h"
#include "view/TextRasterizer.h"

namespace obl::app {

class PreviewOverlay {
public:
    /// Draws the cross and `line` into `picture`.
    void Draw(view::RgbaImage& picture, const std::string& line);

    /// The band's height in pixels.
    static constexpr int kBand = 20;

private:
    void DrawLine(view::RgbaImage& picture, const std::string& line);

    view::TextRasterizer _text;
    std::string _laidOut;
    std::optional<view::TextRasterizer::Raster> _raster;
};

}  // namespace obl::app
