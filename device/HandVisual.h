#pragma once
// The tracked hand as the visitor sees it: a body between each pair of
// joints that a bone joins and a ball at each fingertip, laid along the
// joints of the hand component every frame after the input has moved them.
// Its object is the hand model that PicoHandSteuerung shows and hides; while
// the hand is not computed, or its joints are not all there, nothing shows.
// Main thread only.

#include <utility>
#include <vector>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "platform/pico/HandTracking.h"

namespace obl {

class ShapeRenderer;

class HandVisual : public Component {
public:
    /// The joints each bone joins, wrist to fingertips.
    static const std::vector<std::pair<pico::HandJoint, pico::HandJoint>>& Bones();
    /// The fingertips, thumb first.
    static const std::vector<pico::HandJoint>& Tips();

    Ref<pico::HandTracking> hand;
    /// One body per entry of Bones(), a box one unit long along z.
    std::vector<Ref<ShapeRenderer>> bones;
    /// One ball per entry of Tips().
    std::vector<Ref<ShapeRenderer>> tips;

protected:
    void LateUpdate() override;

private:
    void ShowAll(bool shown);
};

}  // namespace obl
