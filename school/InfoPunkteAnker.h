#pragma once
// Centres the info points on the user's head: each frame after all updates it
// moves its own object to the head's position without turning it, so the info
// points placed under it keep their directions in the 360° picture however
// the user moves. Without a head it stays put and looks again next frame.
// Main thread only.

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/Transform.h"
#include "platform/meta/CameraRig.h"

namespace obl {

class InfoPunkteAnker : public Component {
public:
    /// Source of the head (see HeadAnchor).
    Ref<meta::CameraRig> cameraRig;
    /// The head, cached once found; looked up again while absent.
    Ref<Transform> _kopf;

protected:
    void LateUpdate() override;
};

}  // namespace obl
