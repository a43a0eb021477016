#pragma once
// Places a scene's content root at the user's head, turned to the head's
// horizontal viewing direction: at the first frame, whenever the headset SDK
// reports a recentred pose, and whenever an owner asks (RecenterNow). Content
// under the root is laid out in the root's local space, so a panel at local
// (0, 0.7, 2) stands 2 m ahead at eye height after every placement.
// Main thread only.

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Ref.h"
#include "engine/Transform.h"
#include "platform/meta/CameraRig.h"

namespace obl {

class Recenterer : public Component {
public:
    /// The content root that is moved and turned.
    Ref<Transform> globalParent;
    /// Source of the head (see HeadAnchor).
    Ref<meta::CameraRig> cameraRig;
    /// Height of the root relative to the eyes (negative: below).
    float yOffsetMeters = -0.7f;
    /// Kept as a scene setting; the placement does not read it, the distance
    /// to the content comes from the layout under the root.
    float forwardOffsetMeters = 0.0f;

    /// Places the content root now.
    void RecenterNow() { PositionRelativeToHead(); }
    /// The placement: at the head's position (plus yOffsetMeters), turned about
    /// the vertical axis only to the head's heading (world forward when the
    /// head looks straight up or down). No-op without a root or a head.
    void PositionRelativeToHead();
    /// Handler of the display service's pose-recentred event.
    void OnRecenteredPose() { PositionRelativeToHead(); }

protected:
    /// Follows the display service's recentring (when there is a service),
    /// asks it to recentre, then places the root once.
    void Start() override;
    void OnDestroy() override;

private:
    // Bound to the service that was there at Start; drops itself if that
    // service goes away first.
    Subscription _recentered;
};

}  // namespace obl
