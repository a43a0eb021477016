#pragma once
// OpenXR's spaces are right-handed with -z ahead; the engine's are
// left-handed with +z ahead, y up in both. A pose crosses by mirroring z.

#include <openxr/openxr.h>

#include "engine/Math.h"

namespace obl::openxr {

inline Vec3 ToEngine(const XrVector3f& v) { return {v.x, v.y, -v.z}; }
inline Quat ToEngine(const XrQuaternionf& q) { return Quat{-q.x, -q.y, q.z, q.w}; }
inline XrVector3f ToOpenXr(Vec3 v) { return {v.x, v.y, -v.z}; }
inline XrQuaternionf ToOpenXr(Quat q) { return {-q.x, -q.y, q.z, q.w}; }

}  // namespace obl::openxr
