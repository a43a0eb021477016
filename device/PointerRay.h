#pragma once
// The pointing ray of one PICO hand or controller, as the interaction
// framework's ray interactor: while its controller is tracked it casts from
// its object (the pointing point PicoHandSteuerung places) along the
// object's forward, hovers the first active hover target it meets and shows
// itself, a thin beam to that target with a small reticle on it; where it
// meets nothing the beam fades out after a short reach. Untracked, it hovers
// nothing and shows nothing. Main thread only.

#include <array>
#include <optional>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "platform/xr/HoverTarget.h"

namespace obl {

class SceneObject;
class ShapeRenderer;
namespace xr {
class XRController;
}  // namespace xr

class PointerRay : public Component {
public:
    /// How far the beam reaches when it meets nothing, in metres.
    static constexpr float kReach = 1.2f;
    /// The farthest a target is hovered from.
    static constexpr float kMaxDistance = 10.0f;
    static constexpr int kSegments = 3;

    Ref<xr::XRController> controller;
    /// The beam's pieces from the origin outwards, children of this object;
    /// their boxes are one unit long along z.
    std::array<Ref<ShapeRenderer>, kSegments> beam;
    /// A small canvas of its own drawn over the panels (a body would lie
    /// behind the panel it marks), shown where the beam meets its target.
    Ref<SceneObject> reticle;

    /// The target hovered now, or nullptr.
    xr::HoverTarget* Hovered() const { return _hovered.Get(); }

protected:
    void LateUpdate() override;
    void OnDisable() override;

private:
    struct Hit {
        xr::HoverTarget* target;
        float distance;
    };
    std::optional<Hit> Cast() const;
    void HoverOnly(xr::HoverTarget* target);
    void Show(bool tracked, const std::optional<Hit>& hit);
    void ShowReticle(const std::optional<Hit>& hit);

    Ref<xr::HoverTarget> _hovered;
};

}  // namespace obl
