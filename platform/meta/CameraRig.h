#pragma once
// The headset SDK's camera rig: the object whose centre-eye anchor follows
// the user's head. On a headset the SDK moves the anchor every frame; on the
// desktop the host or a test moves it (or leaves the rig without anchors, in
// which case placement falls back to the main camera). Main thread only.

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/Transform.h"

namespace obl::meta {

class CameraRig : public Component {
public:
    /// The transform standing for the point between the user's eyes. Empty
    /// while the rig has no anchors, and once the anchor object is destroyed.
    Ref<Transform> centerEyeAnchor;

    /// The centre-eye anchor, or nullptr when there is none (see above).
    Transform* CenterEyeAnchor() const { return centerEyeAnchor.Get(); }

    /// Builds the anchor objects below the rig ("TrackingSpace" with a child
    /// "CenterEyeAnchor", both at the rig's origin), points
    /// `centerEyeAnchor` at the new anchor and returns it. The rig's object
    /// owns the new objects. Used by the host and tests; a rig that already
    /// has an anchor gets a second one and forgets the first.
    Transform& CreateAnchors();
};

}  // namespace obl::meta
