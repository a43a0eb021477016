#pragma once
// The maths constants every layer shares, in the engine's float precision:
// one home, so that no file carries a copy of π or of a degree in radians.

namespace obl {

inline constexpr float kPi = 3.14159265358979323846f;
/// Radians per degree.
inline constexpr float kDeg2Rad = kPi / 180.0f;
/// Degrees per radian.
inline constexpr float kRad2Deg = 180.0f / kPi;
/// Degrees per radian rounded to seven digits, as the logged image-quality
/// figures and the gaze marker's angle are defined with; it differs from
/// kRad2Deg in the last bits, and those results must stay what they were.
inline constexpr double kRad2DegRounded = 57.29578;

}  // namespace obl
