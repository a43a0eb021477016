/*
 * Runs a controller's frame: tracking input first, then the transform, then the interaction input,
 * so an UpdateInput override already sees the transform moved for this frame.
 */
#include "platform/xr/XRController.h"

#include "engine/Engine.h"
#include "engine/Transform.h"

namespace obl::xr {

void XRController::UpdateController() {
    UpdateTrackingInput(_state);
    ApplyControllerState();
    UpdateInput(_state);
}

void XRController::UpdateTrackingInput(XRControllerState& controllerState) {
    controllerState.time = engine().time().realtimeSinceStartup;
}

void XRController::UpdateInput(XRControllerState& controllerState) { (void)controllerState; }

void XRController::Update() { UpdateController(); }

// The two flags act independently: with only Rotation set, the local position keeps its last
// value.
void XRController::ApplyControllerState() {
    Transform& t = transform();
    if (HasFlag(_state.inputTrackingState, InputTrackingState::Position)) {
        t.localPosition = _state.position;
    }
    if (HasFlag(_state.inputTrackingState, InputTrackingState::Rotation)) {
        t.localRotation = _state.rotation;
    }
}

}  // namespace obl::xr
