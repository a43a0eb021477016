#pragma once
// Draws a HeadView into an RGBA picture as the headset would show it: the
// 360° surface as an equirectangular picture around the head (centre column
// straight ahead, yaw growing to the right, top row up; bilinear, times the
// tint, turned as its player is), then the volumes, shaded, then the canvas rectangles in their
// order with anti-aliased edges, then the particles as glowing discs. Video pictures in their planes
// are converted to RGBA here. Pixel rows are shared out among `threads` threads. One renderer is used
// by one thread at a time; it keeps its text rasteriser and picture.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/PixelPath.h"
#include "view/HeadView.h"
#include "view/TextRasterizer.h"

namespace obl::view {

/// A picture, rows from the top, RGBA8 (as PNG files and windows take them).
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

class HeadViewRenderer {
public:
    struct Options {
        int width = 1280;
        int height = 720;
        /// Across the wider side of the picture, in degrees.
        float fieldOfView = 100.0f;
        int threads = 1;
        /// How pixels are weighed and converted; every path draws the same
        /// bytes (tests and benches hold the portable one against the vector one).
        PixelPath pixelPath = kNativePixelPath;
    };

    explicit HeadViewRenderer(Options options);

    const Options& options() const { return _options; }
    const RgbaImage& Render(const HeadView& view);

private:
    struct Prepared;
    struct Disc;
    void RenderRows(const HeadView& view, const std::vector<Prepared>& quads, const std::vector<Disc>& discs, int y0,
                    int y1);
    std::vector<Disc> PrepareSprites(const HeadView& view) const;
    /// One row of a canvas rectangle; `d0` is the ray through its first pixel, `step` from pixel to pixel,
    /// `y` the row's centre on screen.
    /// The ray's change to the next pixel across a row and down a column.
    struct RaySteps {
        Vec3 across;
        Vec3 down;
    };
    static void QuadRow(const HeadView& view, const Prepared& q, Vec3 d0, RaySteps steps, float y, std::uint8_t* row);
    static float BorderCoverage(const Prepared& q, Vec3 fromOrigin, Vec3 d, RaySteps steps, float s, float r);

    // Video pictures in their planes are converted here, on the rendering
    // thread, once per picture (the last one is kept).
    std::shared_ptr<const Pixels> AsRgba(const std::shared_ptr<const Pixels>& pixels);

    Options _options;
    TextRasterizer _text;
    RgbaImage _image;
    std::pair<std::shared_ptr<const PlanePicture>, std::shared_ptr<Pixels>> _converted;
    std::shared_ptr<const Pixels> _surface;
};

}  // namespace obl::view
