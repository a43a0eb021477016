#pragma once
// Keeps its object turned towards the user's head every frame (after all
// updates), about the vertical axis only while keepUpright is set. Within
// 1 cm of the head it keeps its rotation. Main thread only.

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/Transform.h"
#include "platform/meta/CameraRig.h"

namespace obl {

class FaceUser : public Component {
public:
    /// Source of the head (see HeadAnchor).
    Ref<meta::CameraRig> cameraRig;
    /// Turn about the vertical axis only.
    bool keepUpright = true;
    /// The head, cached once found; looked up again while absent (also after
    /// the head's object has been destroyed).
    Ref<Transform> _head;

protected:
    void Awake() override;
    void LateUpdate() override;
};

}  // namespace obl
