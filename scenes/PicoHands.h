#pragma once
// The PICO hand and controller input of every scene: for each side a
// PicoHandSteuerung with the SDK's hand component (its joints built), the
// hand model, the PICO 4 and the Neo 3 controller model and the grab,
// fingertip and pointing points. Everything hangs directly below the rig's
// tracking space, so that the controller poses, applied as local values,
// and the hand joints, laid out in the tracking space, land where the
// headset tracks them.

namespace obl {
class Engine;
class PicoHandSteuerung;
class SceneObject;
}  // namespace obl

namespace obl::scenes {

struct PicoHands {
    PicoHandSteuerung& links;
    PicoHandSteuerung& rechts;
};

/// Builds both sides below `trackingSpace`; the objects are named after
/// their role and side ("PicoHandLinks", "HandmodellRechts",
/// "ControllerNeo3Links" …).
PicoHands BuildPicoHands(Engine& e, SceneObject& trackingSpace);

}  // namespace obl::scenes
