/*
 * Builds and takes apart rotations and directions for the value types of the engine. Near-zero
 * lengths are caught before a division and get a defined fallback, so degenerate input does not
 * turn into NaN there. LookRotation makes perpendicular unit axes and hands them to FromBasis,
 * while EulerAngles rotates the three world axes and reads the angles back from them.
 */
#include "engine/Math.h"

#include <algorithm>

namespace obl {

namespace {
constexpr float kEpsilon = 1e-6f;
}  // namespace

Vec3 Vec3::Normalized() const {
    const float m = Magnitude();
    if (m < kEpsilon) {
        return Zero();
    }
    return *this / m;
}

float AngleBetween(Vec3 a, Vec3 b) {
    const float denom = std::sqrt(a.SqrMagnitude() * b.SqrMagnitude());
    if (denom < kEpsilon) {
        return 0.0f;
    }
    // Rounding can push the cosine of parallel vectors just past 1, where acos would return NaN.
    const float c = std::clamp(Dot(a, b) / denom, -1.0f, 1.0f);
    return std::acos(c) * kRad2Deg;
}

Vec3 ProjectOnPlane(Vec3 v, Vec3 normal) {
    const float sq = normal.SqrMagnitude();
    if (sq < kEpsilon) {
        return v;
    }
    // Dividing by the squared length makes up for a normal that is not unit length: v = (1, 2, 0)
    // with normal (0, 2, 0) gives 4 / 4 = 1, so (0, 2, 0) is taken away.
    return v - normal * (Dot(v, normal) / sq);
}

Vec3 Lerp(Vec3 a, Vec3 b, float t) {
    t = Clamp01(t);
    return a + (b - a) * t;
}

Quat Quat::AngleAxis(float degrees, Vec3 axis) {
    const Vec3 n = axis.Normalized();
    if (n.SqrMagnitude() < kEpsilon) {
        return Identity();
    }
    const float half = degrees * kDeg2Rad * 0.5f;
    const float s = std::sin(half);
    return {n.x * s, n.y * s, n.z * s, std::cos(half)};
}

Quat Quat::Euler(float xDeg, float yDeg, float zDeg) {
    // The rightmost factor acts first on a vector. EulerAngles relies on this order, so change
    // both together.
    return AngleAxis(yDeg, Vec3::Up()) * AngleAxis(xDeg, Vec3::Right()) * AngleAxis(zDeg, Vec3::Forward());
}

namespace {

// Rotation from an orthonormal basis given as its three columns.
Quat FromBasis(Vec3 right, Vec3 up, Vec3 fwd) {
    const float m00 = right.x, m01 = up.x, m02 = fwd.x;
    const float m10 = right.y, m11 = up.y, m12 = fwd.y;
    const float m20 = right.z, m21 = up.z, m22 = fwd.z;
    const float trace = m00 + m11 + m22;
    Quat q;
    // Each branch takes the root for a component that is large in its case, which keeps the
    // divisor s well away from zero. The identity has trace 3, so s = 4 and w = 1.
    if (trace > 0.0f) {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return q.Normalized();
}

}  // namespace

Quat Quat::LookRotation(Vec3 forward, Vec3 up) {
    const Vec3 f = forward.Normalized();
    if (f.SqrMagnitude() < kEpsilon) {
        return Identity();
    }
    Vec3 r = Cross(up, f);
    if (r.SqrMagnitude() < kEpsilon) {
        // Looking along the up vector: any right axis perpendicular to the
        // forward is valid; take the one closest to world right so that the
        // result is stable from frame to frame.
        r = ProjectOnPlane(Vec3::Right(), f);
        // Still zero when forward itself runs along world right; world up is then perpendicular to
        // it and gives a usable axis.
        if (r.SqrMagnitude() < kEpsilon) {
            r = Cross(Vec3::Up(), f);
        }
    }
    r = r.Normalized();
    const Vec3 u = Cross(f, r);
    return FromBasis(r, u, f);
}

Vec3 Quat::operator*(Vec3 v) const {
    const Vec3 qv{x, y, z};
    // Gives the same result as q * v * inverse(q) with two cross products; it holds only for a
    // unit quaternion.
    const Vec3 t = Cross(qv, v) * 2.0f;
    return v + t * w + Cross(qv, t);
}

Quat Quat::Normalized() const {
    const float m = std::sqrt(x * x + y * y + z * z + w * w);
    if (m < kEpsilon) {
        return Identity();
    }
    return {x / m, y / m, z / m, w / m};
}

Vec3 Quat::EulerAngles() const {
    // Inverse of Euler(): R = Ry * Rx * Rz.
    const Vec3 f = (*this) * Vec3::Forward();
    const Vec3 u = (*this) * Vec3::Up();
    const Vec3 r = (*this) * Vec3::Right();
    const float sx = std::clamp(-f.y, -1.0f, 1.0f);
    float ex = std::asin(sx);
    float ey = 0.0f;
    float ez = 0.0f;
    // Near x = ±90 degrees, y and z turn about the same axis and only their combination can be
    // recovered. The other branch leaves z at 0 and puts it all in y: Euler(90, 30, 10) reads back
    // as about (90, 20, 0).
    if (std::fabs(sx) < 0.9999f) {
        ey = std::atan2(f.x, f.z);
        ez = std::atan2(r.y, u.y);
    } else {
        ey = std::atan2(-r.z, r.x);
    }
    auto wrap = [](float rad) {
        float d = rad * kRad2Deg;
        while (d < 0.0f) {
            d += 360.0f;
        }
        // Also needed after the first loop: a tiny negative angle plus 360 can round to exactly
        // 360, which has to become 0.
        while (d >= 360.0f) {
            d -= 360.0f;
        }
        return d;
    };
    return {wrap(ex), wrap(ey), wrap(ez)};
}

float AngleBetween(Quat a, Quat b) {
    // atan2 of the relative rotation stays precise for tiny angles, where
    // acos of the dot product loses everything to rounding.
    const Quat r = a.Inverse() * b;
    const float v = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
    // q and -q are the same rotation; dropping the sign of w picks the shorter way round, at most
    // 180 degrees.
    return 2.0f * std::atan2(v, std::fabs(r.w)) * kRad2Deg;
}

Color Lerp(Color a, Color b, float t) {
    t = Clamp01(t);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

}  // namespace obl
