#pragma once
// A wooden stick of the stoves tasks that the user grabs and puts into the
// basket or the fire. Its safety reset brings it back to where it lay at
// scene load, under the parent it had then and at rest, once it is thrown
// farther than `maxDistanceFromHeadMeters` from the head or falls below
// `minYPosition`, so a stick flung away or dropped through the floor is never
// lost to the task. Main thread only.

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Ref.h"

namespace obl {

class Transform;
namespace meta {
class CameraRig;
}  // namespace meta

class Stick : public Component {
public:
    // --- settings: "Safety Reset" --------------------------------------------------
    /// Source of the head position; optional (the main camera stands in).
    Ref<meta::CameraRig> cameraRig;
    float maxDistanceFromHeadMeters = 3.0f;
    /// World height in metres.
    float minYPosition = -2.0f;

    // --- taken once at creation --------------------------------------------------
    Vec3 _initialLocalPosition;
    Quat _initialLocalRotation;
    Ref<Transform> _parent;

    /// Back to the pose of scene load, under the parent of then, at rest.
    void ResetToInitialPose();
    /// The head, or nullptr when there is none this frame.
    Transform* GetHeadTransform() const;

protected:
    void Awake() override;
    void LateUpdate() override;
};

}  // namespace obl
