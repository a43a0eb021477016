#pragma once
// One of a controller's interaction inputs (select, activate, UI press) for
// the current frame: held or not, its analogue value, and whether it went down
// or up in this frame.

namespace obl::xr {

struct InteractionState {
    /// Held this frame.
    bool active = false;
    /// Went down / up in this frame (set by SetFrameState, cleared by
    /// ResetFrameDependent).
    bool activatedThisFrame = false;
    bool deactivatedThisFrame = false;
    /// Analogue amount, 0 … 1 by convention (not clamped here).
    float value = 0.0f;

    /// Records this frame's input; the edge flags compare it with the last
    /// frame's `active`.
    void SetFrameState(bool pressed, float newValue) {
        activatedThisFrame = pressed && !active;
        deactivatedThisFrame = !pressed && active;
        active = pressed;
        value = newValue;
    }

    /// Clears the edge flags, keeping `active` and `value`, so that an edge is
    /// reported in one frame only.
    void ResetFrameDependent() {
        activatedThisFrame = false;
        deactivatedThisFrame = false;
    }
};

}  // namespace obl::xr
