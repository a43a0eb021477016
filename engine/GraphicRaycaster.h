#pragma once
// Marks a canvas whose graphics can be hit by pointers (rays, mouse). The
// hit testing itself is the host's; the logic only needs to know it is there.

#include "engine/Component.h"

namespace obl {

class GraphicRaycaster : public Component {
public:
    /// Whether graphics hidden behind 3D objects still count as hit.
    bool ignoreReversedGraphics = true;
};

}  // namespace obl
