#pragma once
// Base of the interaction framework's controllers. Every frame while the
// component ticks, the framework asks the controller for its tracking state
// (UpdateTrackingInput), moves the controller's transform as the state's
// tracking flags allow, then asks for its input state (UpdateInput). Derived
// controllers override the two updates; the state object lives as long as
// the controller. Main thread only.

#include "engine/Component.h"
#include "platform/xr/XRControllerState.h"

namespace obl::xr {

class XRController : public Component {
public:
    /// The state as of the last update.
    const XRControllerState& currentControllerState() const { return _state; }

    /// One round of the two updates (the frame loop runs it from Update).
    void UpdateController();

protected:
    /// Base: stamps the state with the current real time. Overrides call it
    /// first.
    virtual void UpdateTrackingInput(XRControllerState& controllerState);
    /// Base: nothing. Overrides call it first.
    virtual void UpdateInput(XRControllerState& controllerState);

    /// Runs UpdateController. A derived class that overrides Update must call
    /// this one too.
    void Update() override;

private:
    void ApplyControllerState();

    XRControllerState _state;
};

}  // namespace obl::xr
