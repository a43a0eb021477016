#pragma once
// The PICO headset's hands and controllers as `obl run` simulates them.
// Until a scenario picks an input the desktop has no PICO at all: hand
// tracking off, nothing at the hand nodes, no hand computed. From then on,
// before every frame, it reports the chosen input and headset model as the
// system's, connects a device at each hand node (the controller with its
// pose and buttons; in hand mode the tracked hand itself, pose only), and
// lays a 26-joint skeleton at each hand's place on the scene's hand
// components, with the pinch the SDK reads from the thumb and index tips.
// After each frame's input it logs every change of what a PicoHandSteuerung
// hands to the interaction framework (select pressed, value). Positions are
// in the tracking space. Main thread only.

#include <array>
#include <optional>

#include "engine/Math.h"
#include "hosts/common/HandSkeleton.h"
#include "hosts/common/PicoInput.h"
#include "platform/pico/PicoSettings.h"

namespace obl {
class Engine;
class PicoHandSteuerung;
namespace pico {
class HandTracking;
}  // namespace pico
}  // namespace obl

namespace obl::app {

struct SimulatedHand {
    /// The palm, in the tracking space.
    Vec3 position;
    HandGesture gesture = HandGesture::Open;
    /// 0 … 1; unused while open.
    float strength = 0.0f;
    /// How many joints the SDK hands out (fewer than 26: not usable).
    int jointCount = pico::HandTracking::JointCount;
};

struct SimulatedController {
    Vec3 position;
    /// Looking ahead until aimed.
    Quat rotation = Quat::Identity();
    bool grip = false;
    bool trigger = false;
};

class SimulatedPicoInput {
public:
    /// Where hands and controllers start: at hip height, a little ahead and
    /// to each side of a user standing at the origin.
    static constexpr Vec3 LeftStart{-0.1875f, 1.125f, 0.3125f};
    static constexpr Vec3 RightStart{0.1875f, 1.125f, 0.3125f};

    SimulatedPicoInput();
    ~SimulatedPicoInput();
    SimulatedPicoInput(const SimulatedPicoInput&) = delete;
    SimulatedPicoInput& operator=(const SimulatedPicoInput&) = delete;

    // --- what the user does ------------------------------------------------
    /// The first call turns the desktop into a PICO headset.
    void SetInputMode(InputMode mode) { _mode = mode; }
    void SetModel(HeadsetModel model) { _model = model; }
    void SetGesture(HandSide side, HandGesture gesture, float strength);
    void PlaceHand(HandSide side, Vec3 position) { Hand(side).position = position; }
    void PlaceController(HandSide side, Vec3 position) { Controller(side).position = position; }
    /// Turns the controller so that it points at `target` (tracking space).
    void AimController(HandSide side, Vec3 target);
    void SetButton(HandSide side, ControllerButton button, bool down);
    /// 0 … 26 joints; more are clamped.
    void SetJointCount(HandSide side, int count);

    // --- the same through whichever input is in use (for steps such as a grab)
    /// Moves the hand in hand mode, else the controller.
    void MoveTo(HandSide side, Vec3 position);
    /// A full fist or an open hand in hand mode, else the grip button.
    void Hold(HandSide side, bool hold);
    /// Where the hand in use (hand mode) or the controller is.
    Vec3 Position(HandSide side) const;
    /// A fist, a made pinch, or the grip or trigger held, as the input in use says.
    bool Holding(HandSide side) const;

    // --- what it is now --------------------------------------------------------
    /// Absent until a scenario picks one: no PICO.
    std::optional<InputMode> Mode() const { return _mode; }
    HeadsetModel Model() const { return _model; }
    const SimulatedHand& Hand(HandSide side) const { return _hands[Index(side)]; }
    const SimulatedController& Controller(HandSide side) const { return _controllers[Index(side)]; }

    /// Before a frame: logs what the last frame's input made of it, then puts
    /// the system state, the devices and the skeletons in place.
    void Apply(Engine& engine);
    /// Logs every change of what the hand components hand to the interaction
    /// framework since the last call (Apply does it first; the OpenXR host
    /// calls it on its own).
    void TraceInput(Engine& engine);

private:
    struct Trace {
        bool pressed = false;
        float value = 0.0f;
    };

    static std::size_t Index(HandSide side) { return side == HandSide::Left ? 0 : 1; }
    SimulatedHand& Hand(HandSide side) { return _hands[Index(side)]; }
    SimulatedController& Controller(HandSide side) { return _controllers[Index(side)]; }
    void ApplySystem() const;
    void ApplyDevices() const;
    void ApplyHand(pico::HandTracking& hand) const;
    void TraceSelect(const PicoHandSteuerung& control);

    pico::ScopedPicoSimulation _system;
    std::optional<InputMode> _mode;
    HeadsetModel _model = HeadsetModel::Pico4;
    std::array<SimulatedHand, 2> _hands{SimulatedHand{LeftStart}, SimulatedHand{RightStart}};
    std::array<SimulatedController, 2> _controllers{SimulatedController{LeftStart}, SimulatedController{RightStart}};
    std::array<Trace, 2> _traced{};
};

}  // namespace obl::app
