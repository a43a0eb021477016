#pragma once
// Finds the transform that stands for the user's head: the camera rig's
// centre-eye anchor, else the main camera, else none. Callers treat none as
// "no head yet" and skip their placement for that call. Main thread only.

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
};

}  // namespace obl
