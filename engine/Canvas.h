#pragma once
// The root of a UI element tree: how it is drawn (in the 3D scene, on top of
// the picture, or in front of a camera) and in which order among canvases.
// World-space canvases are sized through their RectTransform's sizeDelta and
// placed and scaled through their Transform (0.001 makes one unit 1 mm).

#include "engine/Camera.h"
#include "engine/Ref.h"
#include "engine/UIBehaviour.h"

namespace obl {

class Canvas : public UIBehaviour {
public:
    enum class RenderMode { WorldSpace, ScreenSpaceOverlay, ScreenSpaceCamera };

    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
    /// Higher orders draw on top of lower ones.
    int sortingOrder = 0;
    /// The camera of ScreenSpaceCamera mode and of pointer hits in world
    /// space; absent means the main camera.
    Ref<Camera> worldCamera;
};

}  // namespace obl
