#pragma once
// Where an eye is and what it sees: the pose and the four-angle field of view
// in the form an OpenXR runtime hands them out per view, so that a headset's
// asymmetric eye frusta need no conversion. The renderers draw a HeadView once
// per EyeView.

#include <cmath>

#include "engine/Math.h"

namespace obl::view {

/// Angles from the view direction to the frustum's edges, in radians: left
/// and down are negative for a frustum that contains the view direction.
struct Fov {
    float angleLeft = -0.785398f;
    float angleRight = 0.785398f;
    float angleUp = 0.785398f;
    float angleDown = -0.785398f;

    /// `degrees` across the wider side of a `width` × `height` picture, the
    /// narrower side in proportion (the desktop host's pictures).
    static Fov Symmetric(int width, int height, float degrees) {
        const float t = std::tan(degrees * 0.5f * kDeg2Rad);
        const float tx = width >= height ? t : t * static_cast<float>(width) / static_cast<float>(height);
        const float ty = width >= height ? t * static_cast<float>(height) / static_cast<float>(width) : t;
        return {-std::atan(tx), std::atan(tx), std::atan(ty), -std::atan(ty)};
    }
};

struct EyeView {
    Vec3 position{0.0f, 1.6f, 0.0f};
    /// Forward is +z, up +y, right +x of this rotation.
    Quat orientation = Quat::Identity();
    Fov fov;
};

}  // namespace obl::view
