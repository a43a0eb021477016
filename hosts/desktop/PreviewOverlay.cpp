/*
 * Paints the cross and the text band straight into the pixels of a finished picture. Every pixel
 * goes through one clipping blend, so shapes may reach past the edges of a small picture. The
 * rasterised line is kept together with its text and reused on later pictures.
 */
#include "hosts/desktop/PreviewOverlay.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace obl::app {

namespace {

constexpr int kArm = 8;
constexpr int kFontSize = 13;

// Mixes `rgb` over the pixel with weight `a` from 0 to 1 and leaves the picture's alpha byte
// alone. Adding 0.5 rounds the result: black at 0.6 over 200 gives 80.5, stored as 80.
void Blend(view::RgbaImage& p, int x, int y, const std::uint8_t rgb[3], float a) {
    if (x < 0 || y < 0 || x >= p.width || y >= p.height) {
        return;
    }
    std::uint8_t* px = &p.rgba[(static_cast<std::size_t>(y) * p.width + x) * 4];
    for (int i = 0; i < 3; ++i) {
        px[i] = static_cast<std::uint8_t>(px[i] + (rgb[i] - px[i]) * a + 0.5f);
    }
}

// White lines with a dark edge, so the cross shows on any picture.
void Cross(view::RgbaImage& p) {
    const std::uint8_t dark[3] = {0, 0, 0};
    const std::uint8_t light[3] = {255, 255, 255};
    const int cx = p.width / 2;
    const int cy = p.height / 2;
    // The dark strokes run one pixel beside the arms and also cut across them near the centre, so
    // they must come before the opaque white lines.
    for (int d = -kArm - 1; d <= kArm + 1; ++d) {
        for (int side = -1; side <= 1; side += 2) {
            Blend(p, cx + d, cy + side, dark, 0.7f);
            Blend(p, cx + side, cy + d, dark, 0.7f);
        }
    }
    for (int d = -kArm; d <= kArm; ++d) {
        Blend(p, cx + d, cy, light, 1.0f);
        Blend(p, cx, cy + d, light, 1.0f);
    }
}

}  // namespace

void PreviewOverlay::Draw(view::RgbaImage& picture, const std::string& line) {
    if (picture.width <= 0 || picture.height <= 0) {
        return;
    }
    Cross(picture);
    DrawLine(picture, line);
}

void PreviewOverlay::DrawLine(view::RgbaImage& picture, const std::string& line) {
    const std::uint8_t band[3] = {0, 0, 0};
    const int top = std::max(0, picture.height - kBand);
    for (int y = top; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            Blend(picture, x, y, band, 0.6f);
        }
    }
    // Without a raster the layout is tried again on the next call, even for the same text.
    if (line != _laidOut || !_raster) {
        view::TextBlock block;
        block.runs.emplace_back().text = line;
        block.fontSize = kFontSize;
        block.alignment = Text::TextAnchor::MiddleLeft;
        block.wrap = false;
        block.truncate = false;
        // The box is 12 pixels narrower than the picture: the 6 that `left` adds, on both sides.
        _raster = _text.Draw(block, {static_cast<float>(picture.width - 12), static_cast<float>(kBand)}, 1.0f);
        _laidOut = line;
    }
    if (!_raster) {
        return;
    }
    // The raster's rows run from the bottom, the picture's from the top.
    const view::Pixels& glyphs = _raster->pixels;
    const int left = 6 + static_cast<int>(_raster->min.x);
    // With a height of 720 and a `min.y` of 4, `bottom` is 716: raster row 0 lands on picture row
    // 715 and later rows go upwards.
    const int bottom = picture.height - static_cast<int>(_raster->min.y);
    for (int gy = 0; gy < glyphs.height; ++gy) {
        for (int gx = 0; gx < glyphs.width; ++gx) {
            const std::uint8_t* g = glyphs.data() + (static_cast<std::size_t>(gy) * glyphs.width + gx) * 4;
            if (g[3] > 0) {
                Blend(picture, left + gx, bottom - 1 - gy, g, g[3] / 255.0f);
            }
        }
    }
}

}  // namespace obl::app
