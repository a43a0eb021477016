#pragma once
// Value types of the engine's 3D maths. Conventions: left-handed, y up,
// z forward (a head looking along +z with +y up has the identity rotation).
// Angles in public functions are degrees unless the name says radians.

#include <cmath>

#include "base/MathConstants.h"

namespace obl {

struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr bool operator==(const Vec2&) const = default;
};

struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    static constexpr Vec3 Zero() { return {0, 0, 0}; }
    static constexpr Vec3 One() { return {1, 1, 1}; }
    static constexpr Vec3 Up() { return {0, 1, 0}; }
    static constexpr Vec3 Forward() { return {0, 0, 1}; }
    static constexpr Vec3 Right() { return {1, 0, 0}; }

    constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator-() const { return {-x, -y, -z}; }
    constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
    constexpr Vec3& operator+=(Vec3 o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    constexpr Vec3& operator-=(Vec3 o) {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    constexpr bool operator==(const Vec3&) const = default;

    float Magnitude() const { return std::sqrt(x * x + y * y + z * z); }
    constexpr float SqrMagnitude() const { return x * x + y * y + z * z; }
    /// Unit vector in the same direction; the zero vector for a (near) zero input.
    Vec3 Normalized() const;
    /// Component-wise product (scales).
    constexpr Vec3 Scale(Vec3 o) const { return {x * o.x, y * o.y, z * o.z}; }
};

inline constexpr Vec3 operator*(float s, Vec3 v) { return v * s; }
inline constexpr float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline constexpr Vec3 Cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float Distance(Vec3 a, Vec3 b) { return (a - b).Magnitude(); }
/// Angle between two directions in degrees, 0..180; 0 when either is zero.
float AngleBetween(Vec3 a, Vec3 b);
/// `v` with its component along `normal` removed (normal need not be unit length).
Vec3 ProjectOnPlane(Vec3 v, Vec3 normal);
/// Linear interpolation, t clamped to 0..1.
Vec3 Lerp(Vec3 a, Vec3 b, float t);

/// Unit quaternion rotation.
struct Quat {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    constexpr Quat() = default;
    constexpr Quat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    static constexpr Quat Identity() { return {0, 0, 0, 1}; }
    /// Rotation of `degrees` about `axis` (any non-zero length).
    static Quat AngleAxis(float degrees, Vec3 axis);
    /// Rotation from Euler angles in degrees, applied z, then x, then y.
    static Quat Euler(float xDeg, float yDeg, float zDeg);
    /// Rotation whose forward (+z) points along `forward` and whose up is as
    /// close to `up` as possible. A zero `forward` gives the identity; a
    /// `forward` parallel to `up` keeps the forward and picks a stable up, so
    /// the result never holds NaN.
    static Quat LookRotation(Vec3 forward, Vec3 up = Vec3::Up());

    constexpr Quat operator*(Quat o) const {
        return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y - x * o.z + y * o.w + z * o.x,
                w * o.z + x * o.y - y * o.x + z * o.w, w * o.w - x * o.x - y * o.y - z * o.z};
    }
    /// Rotates a vector.
    Vec3 operator*(Vec3 v) const;
    constexpr Quat Inverse() const { return {-x, -y, -z, w}; }
    Quat Normalized() const;
    /// Euler angles in degrees (0..360) such that Euler(result) equals this rotation.
    Vec3 EulerAngles() const;
    constexpr bool operator==(const Quat&) const = default;
};

/// Angle in degrees between two rotations, 0..180.
float AngleBetween(Quat a, Quat b);

struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;

    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
    static constexpr Color White() { return {1, 1, 1, 1}; }
    static constexpr Color Black() { return {0, 0, 0, 1}; }
    static constexpr Color Clear() { return {0, 0, 0, 0}; }
    constexpr Color WithAlpha(float alpha) const { return {r, g, b, alpha}; }
    constexpr bool operator==(const Color&) const = default;
};

/// Linear interpolation of every channel, t clamped to 0..1.
Color Lerp(Color a, Color b, float t);

inline constexpr float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
inline constexpr float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
/// `current` moved towards `target` by at most `maxDelta`; exactly `target`
/// once it is within that step.
inline constexpr float MoveTowards(float current, float target, float maxDelta) {
    const float d = target - current;
    if ((d < 0.0f ? -d : d) <= maxDelta) {
        return target;
    }
    return current + (d > 0.0f ? maxDelta : -maxDelta);
}

}  // namespace obl
