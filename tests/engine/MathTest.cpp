// Rotations and look rotation.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/Math.h"
#include "tests/support/VecNear.h"

namespace obl {
namespace {

using test::ExpectNear;

bool HasNaN(Quat q) { return std::isnan(q.x) || std::isnan(q.y) || std::isnan(q.z) || std::isnan(q.w); }

TEST(MathTest, LookRotationPointsForwardAlongTheDirection) {
    // Two of these are not of unit length, so the rotated forward is compared with the normalized
    // direction.
    for (Vec3 dir : {Vec3{0, 0, 1}, Vec3{1, 0, 0}, Vec3{-1, 0, -1}, Vec3{0.3f, 0.5f, -2}}) {
        const Quat q = Quat::LookRotation(dir);
        ExpectNear(q * Vec3::Forward(), dir.Normalized());
        EXPECT_NEAR((q * Vec3::Right()).y, 0.0f, 1e-5f) << "no roll with world up";
    }
}

TEST(MathTest, LookRotationOfFlattenedTiltedForwardIsYawOnly) {
    const Vec3 tilted{1, -0.8f, 1};
    // Removing the y part leaves (1, 0, 1), which lies halfway between forward and right: a yaw of
    // 45 degrees without pitch or roll.
    const Vec3 flat = ProjectOnPlane(tilted, Vec3::Up());
    const Quat q = Quat::LookRotation(flat, Vec3::Up());
    const Vec3 e = q.EulerAngles();
    EXPECT_NEAR(e.x, 0.0f, 1e-3f);
    EXPECT_NEAR(e.z, 0.0f, 1e-3f);
    EXPECT_NEAR(e.y, 45.0f, 1e-3f);
}

TEST(MathTest, LookRotationStraightUpOrDownHasNoNaN) {
    // Here the direction is parallel to up, so their cross product is zero and gives no right axis
    // to normalize. A zero direction has no heading at all and yields the identity.
    for (Vec3 dir : {Vec3{0, 1, 0}, Vec3{0, -1, 0}, Vec3{0, -5, 0}}) {
        const Quat q = Quat::LookRotation(dir, Vec3::Up());
        EXPECT_FALSE(HasNaN(q));
        ExpectNear(q * Vec3::Forward(), dir.Normalized());
    }
    EXPECT_EQ(Quat::LookRotation(Vec3::Zero()), Quat::Identity());
}

TEST(MathTest, AngleAxisAndEulerAgree) {
    const Quat a = Quat::AngleAxis(90, Vec3::Up());
    ExpectNear(a * Vec3::Forward(), Vec3::Right());
    const Quat e = Quat::Euler(0, 90, 0);
    EXPECT_NEAR(AngleBetween(a, e), 0.0f, 1e-3f);
    const Quat round = Quat::Euler(30, 200, 10);
    const Vec3 back = round.EulerAngles();
    // Different angle triples can describe one rotation, so the rotations are compared and not the
    // angles.
    EXPECT_NEAR(AngleBetween(round, Quat::Euler(back.x, back.y, back.z)), 0.0f, 1e-2f);
}

}  // namespace
}  // namespace obl
