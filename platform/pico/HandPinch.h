#pragma once
// How the PICO SDK's hand tracking turns the thumb and index tips into a
// pinch: its strength falls from 1 (touching) to 0 at `Reach` apart, and the
// pinch counts as made from `Made` on. The simulated hands and the OpenXR
// runtime's tracked hands go through the same rule.

#include "engine/Math.h"

namespace obl::pico {

struct HandPinch {
    /// Thumb tip to index tip from which a pinch has no strength left.
    static constexpr float Reach = 10.0f / 256.0f;
    /// From this strength on the SDK reports the pinch as made.
    static constexpr float Made = 0.8f;

    static float Strength(Vec3 thumbTip, Vec3 indexTip) { return Clamp01(1.0f - Distance(thumbTip, indexTip) / Reach); }
};

}  // namespace obl::pico
