#include "hosts/common/HandSkeleton.h"

#include <cstddef>

namespace obl::app {

namespace {

using pico::HandJoint;

// Lengths in 1/256 m; x is towards the thumb on the left hand and mirrored
// on the right (palm down, a right hand's thumb is on its left).
constexpr float kUnit = 1.0f / 256.0f;

struct Finger {
    HandJoint metacarpal;
    Vec3 metacarpalAt;
    Vec3 knuckleAt;
    /// Direction from the palm towards the tip, 25 long: whole numbers, so
    /// that a tip one hand size (25 units) away lies on whole units.
    Vec3 direction;
};

// Index, middle, ring, little: each finger's five joints follow its metacarpal.
constexpr std::array<Finger, 4> kFinger{{
    {HandJoint::IndexMetacarpal, {6, 0, -6}, {9, 0, 14}, {7, 0, 24}},
    {HandJoint::MiddleMetacarpal, {0, 0, -6}, {0, 0, 15}, {0, 0, 25}},
    {HandJoint::RingMetacarpal, {-5, 0, -6}, {-8, 0, 14}, {-7, 0, 24}},
    {HandJoint::LittleMetacarpal, {-10, 0, -7}, {-15, 0, 11}, {-15, 0, 20}},
}};
constexpr Vec3 kWrist{0, 0, -10};
constexpr Vec3 kThumbBase{8, -3, -6};
constexpr Vec3 kThumbOpen{18, -4, 8};
constexpr Vec3 kThumbFist{10, -6, 4};
// From the index tip towards where the thumb waits before a pinch.
constexpr Vec3 kThumbFromIndexTip{3.0f / 5, -4.0f / 5, 0};
constexpr Vec3 kAimBase{9, -2, 14};

constexpr int J(HandJoint j) { return static_cast<int>(j); }

Vec3 Mirrored(HandSide side, Vec3 v) { return side == HandSide::Right ? Vec3{-v.x, v.y, v.z} : v; }

/// The finger's joints from metacarpal to tip, the middle two bowed towards
/// the palm side as the finger curls (`curl` 0 … 1).
void PlaceFinger(HandSkeleton::Joints& j, HandSide side, const Finger& f, float ratio, float curl) {
    const int first = J(f.metacarpal);
    const Vec3 knuckle = Mirrored(side, f.knuckleAt * kUnit);
    const Vec3 tip = Mirrored(side, f.direction * (ratio * HandSkeleton::HandSize / 25.0f));
    const Vec3 bend{0.0f, -curl * Distance(knuckle, tip) * 0.5f, 0.0f};
    j[static_cast<std::size_t>(first)] = Mirrored(side, f.metacarpalAt * kUnit);
    j[static_cast<std::size_t>(first + 1)] = knuckle;
    j[static_cast<std::size_t>(first + 2)] = Lerp(knuckle, tip, 1.0f / 3.0f) + bend;
    j[static_cast<std::size_t>(first + 3)] = Lerp(knuckle, tip, 2.0f / 3.0f) + bend * 0.5f;
    j[static_cast<std::size_t>(first + 4)] = tip;
}

void PlaceThumb(HandSkeleton::Joints& j, HandSide side, Vec3 tip) {
    const Vec3 base = Mirrored(side, kThumbBase * kUnit);
    j[J(HandJoint::ThumbMetacarpal)] = base;
    j[J(HandJoint::ThumbProximal)] = Lerp(base, tip, 0.4f);
    j[J(HandJoint::ThumbDistal)] = Lerp(base, tip, 0.7f);
    j[J(HandJoint::ThumbTip)] = tip;
}

}  // namespace

float HandSkeleton::FistRatioAt(float strength) { return OpenRatio - Clamp01(strength) * (OpenRatio - FistRatio); }

float HandSkeleton::PinchStrength(Vec3 thumbTip, Vec3 indexTip) {
    return pico::HandPinch::Strength(thumbTip, indexTip);
}

Vec3 HandSkeleton::AimOrigin(HandSide side) { return Mirrored(side, kAimBase * kUnit); }

HandSkeleton::Joints HandSkeleton::Pose(HandSide side, HandGesture gesture, float strength) {
    const float s = gesture == HandGesture::Open ? 0.0f : Clamp01(strength);
    Joints j{};
    j[J(HandJoint::Palm)] = Vec3::Zero();
    j[J(HandJoint::Wrist)] = kWrist * kUnit;
    const float fist = gesture == HandGesture::Fist ? s : 0.0f;
    const float ratio = FistRatioAt(fist);
    for (const Finger& f : kFinger) {
        const bool towardsThumb = gesture == HandGesture::Pinch && f.metacarpal == HandJoint::IndexMetacarpal;
        const float r = towardsThumb ? PinchIndexRatio : ratio;
        PlaceFinger(j, side, f, r, (OpenRatio - r) / (OpenRatio - FistRatio));
    }
    if (gesture == HandGesture::Pinch) {
        const Vec3 indexTip = j[J(HandJoint::IndexTip)];
        PlaceThumb(j, side, indexTip + Mirrored(side, kThumbFromIndexTip) * ((1.0f - s) * PinchReach));
    } else {
        PlaceThumb(j, side, Mirrored(side, Lerp(kThumbOpen, kThumbFist, fist) * kUnit));
    }
    return j;
}

}  // namespace obl::app
