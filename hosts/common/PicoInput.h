#pragma once
// The words of the simulated PICO user: which hand, what it does, which
// controller button, which input the system has active and which headset
// model it is. Shared by the scenario steps and the simulated headset.

namespace obl::app {

enum class HandSide { Left, Right };
/// What the simulated user does with a tracked hand.
enum class HandGesture { Open, Fist, Pinch };
enum class ControllerButton { Grip, Trigger };
/// What the system reports as the active input.
enum class InputMode { Hands, Controllers };
/// The headset and with it the controller type the system reports.
enum class HeadsetModel { Pico4, Neo3 };

/// "left" or "right", as scenarios write them.
const char* ToString(HandSide side);

}  // namespace obl::app
