#pragma once
// A hit surface for the headset SDK's controller and hand rays. The SDK sets
// its interaction state every frame; on the desktop the host's scripted input
// or a test sets it. Readers only look at the state. Main thread only.

#include "engine/Component.h"
#include "engine/ThreadCheck.h"

namespace obl::meta {

/// Normal: no ray on it. Hover: a ray points at it. Select: a ray points at
/// it and has pressed. Disabled: the SDK has switched the target off for
/// interaction (its own flag, independent of the component's enabled flag).
enum class InteractableState { Normal, Hover, Select, Disabled };

/// "Normal", "Hover", "Select" or "Disabled".
const char* ToString(InteractableState state);

class RayInteractable : public Component {
public:
    InteractableState State() const { return _state; }
    /// For the input stack (host, tests): the state readers see from now on.
    void SetState(InteractableState state) {
        OBL_ASSERT_MAIN_THREAD();
        _state = state;
    }

private:
    InteractableState _state = InteractableState::Normal;
};

}  // namespace obl::meta
