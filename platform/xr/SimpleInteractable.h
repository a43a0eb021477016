#pragma once
// Something a hand or controller can select, as a button in the scene is:
// the interaction framework calls Select when a pointer on it presses (grip
// or trigger, a pinch); on the desktop the host's scripted input or a test
// does. A disabled component, or one on an inactive object, takes no
// selection, which is how a scene stops a button from taking further presses.
// Main thread only.

#include "engine/Component.h"
#include "engine/Event.h"

namespace obl::xr {

class SimpleInteractable : public Component {
public:
    /// Raised once per accepted selection.
    Event<> selectEntered;

    /// A pointer selects; false (nothing raised) while the component is not
    /// active and enabled.
    bool Select();
};

}  // namespace obl::xr
