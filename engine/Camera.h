#pragma once
// A camera. The one on an object tagged "MainCamera" is the main camera
// (Engine::MainCamera); it has no rendering logic of its own here.

#include "engine/Component.h"

namespace obl {

class Camera : public Component {
public:
    /// Vertical field of view in degrees.
    float fieldOfView = 60.0f;
    float nearClipPlane = 0.1f;
    float farClipPlane = 1000.0f;
};

}  // namespace obl
