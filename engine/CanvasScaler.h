#pragma once
// How a canvas maps its units to pixels. For world-space canvases only the
// pixels per unit matter (text is rasterised at dynamicPixelsPerUnit per
// canvas unit; sprites are measured in referencePixelsPerUnit).

#include "engine/Component.h"

namespace obl {

class CanvasScaler : public Component {
public:
    float dynamicPixelsPerUnit = 1.0f;
    float referencePixelsPerUnit = 100.0f;
    /// Uniform scale of a screen-space canvas.
    float scaleFactor = 1.0f;
};

}  // namespace obl
