#pragma once
// The hover state of a target the visitor can select: a light frame behind
// it shows while a pointer hovers it, through either input stack (the
// interaction framework's hover target, the headset SDK's ray target).
// Decided after all updates, once the pointers have moved. Main thread only.

#include "engine/Component.h"
#include "engine/Ref.h"

namespace obl {

class SceneObject;
namespace meta {
class RayInteractable;
}  // namespace meta
namespace xr {
class HoverTarget;
}  // namespace xr

class HoverFrame : public Component {
public:
    Ref<xr::HoverTarget> xriTreffer;
    Ref<meta::RayInteractable> zielTreffer;
    /// Shown while hovered, hidden otherwise.
    Ref<SceneObject> frame;

protected:
    void LateUpdate() override;
    void OnDisable() override;
};

}  // namespace obl
