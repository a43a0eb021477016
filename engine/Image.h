#pragma once
// A UI image: a coloured rectangle, optionally showing a texture, optionally
// only partly filled (progress rings and bars).

#include <memory>

#include "engine/Graphic.h"

namespace obl {

class Texture2D;

class Image : public Graphic {
public:
    enum class Type { Simple, Sliced, Tiled, Filled };
    enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };

    /// The picture; absent draws a plain rectangle in `color`. Shared with
    /// whoever made it.
    std::shared_ptr<Texture2D> sprite;
    Type type = Type::Simple;
    /// How a Filled image is cut; set with the look of the element.
    FillMethod fillMethod = FillMethod::Radial360;
    /// The shown part of a Filled image, 0..1. Written freely by the logic;
    /// readers use ClampedFill(), as drawing does.
    float fillAmount = 1.0f;
    bool fillClockwise = true;
    /// Where the fill starts (0 = bottom / left, further values clockwise).
    int fillOrigin = 0;
    bool preserveAspect = false;

    float ClampedFill() const { return Clamp01(fillAmount); }
};

}  // namespace obl
