#pragma once
// The 26 joints of a simulated hand, as the PICO SDK's hand tracking would
// report them: palm at the hand's position, fingers pointing forward (+z),
// the back of the hand up (+y), in the SDK's joint numbering. A fist curls
// the four fingers until their tips lie `FistRatio` hand sizes from the palm;
// a pinch brings the thumb tip to the half-curled index tip. Lengths are
// whole 1/256 m where the fist test measures, so that a tip at exactly the
// hand size measures as exactly that.

#include <array>

#include "engine/Math.h"
#include "hosts/common/PicoInput.h"
#include "platform/pico/HandPinch.h"
#include "platform/pico/HandTracking.h"

namespace obl::app {

class HandSkeleton {
public:
    /// Wrist to middle knuckle, what the fist test measures the reach against.
    static constexpr float HandSize = 25.0f / 256.0f;
    /// Mean fingertip-to-palm distance in hand sizes: open hand, full fist.
    static constexpr float OpenRatio = 1.5f;
    static constexpr float FistRatio = 0.5f;
    /// The index tip's reach during a pinch (the other fingers stay open).
    static constexpr float PinchIndexRatio = 1.0f;
    /// The SDK's pinch rule (pico::HandPinch), which the simulated pinch is built to.
    static constexpr float PinchReach = pico::HandPinch::Reach;
    static constexpr float PinchMade = pico::HandPinch::Made;

    using Joints = std::array<Vec3, pico::HandTracking::JointCount>;

    /// Joint positions relative to the palm for `gesture` at `strength`
    /// (0 … 1, clamped; ignored for an open hand).
    static Joints Pose(HandSide side, HandGesture gesture, float strength);
    /// The mean fingertip-to-palm distance in hand sizes of a fist of that
    /// strength: OpenRatio at 0, FistRatio at 1.
    static float FistRatioAt(float strength);
    /// The SDK's pinch strength for these two tips: 1 touching, 0 from
    /// PinchReach apart.
    static float PinchStrength(Vec3 thumbTip, Vec3 indexTip);
    /// Where the hand's aim ray starts, relative to the palm: by the index
    /// knuckle, pointing forward.
    static Vec3 AimOrigin(HandSide side);
};

}  // namespace obl::app
