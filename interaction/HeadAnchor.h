#pragma once
// Finds the transform that stands for the user's head: the camera rig's
// centre-eye anchor, else the main camera, else none. Callers treat none as
// "no head yet" and skip their placement for that call. Main thread only.

#include "engine/Math.h"

namespace obl {

class Transform;

namespace meta {
class CameraRig;
}  // namespace meta

class HeadAnchor {
public:
    HeadAnchor() = delete;

    /// `rig` may be nullptr. The result is valid until the end of the frame
    /// (it belongs to the scene); nullptr when there is no head.
    static Transform* Resolve(const meta::CameraRig* rig);

    /// The head's horizontal viewing direction, normalised: its forward with
    /// the vertical part dropped, or world forward when it looks (almost)
    /// straight up or down and so has no heading. Head-relative content is
    /// placed along it and turned about the vertical axis only.
    static Vec3 Blickrichtung(const Transform& head);
};

}  // namespace obl
