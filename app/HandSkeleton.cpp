#include "app/HandSkeleton.h"

#include <cstddef>

namespace obl::app {

namespace {

using pico::HandJoint;

// Lengths in 1/256 m; x is towards the thumb on the left hand and mirrored
// on the right (palm down, a right hand's thumb is on its left).
constexpr float kEinheit = 1.0f / 256.0f;

struct Finger {
    HandJoint metacarpal;
    Vec3 metacarpalAt;
    Vec3 knuckleAt;
    /// Direction from the palm towards the tip, 25 long: whole numbers, so
    /// that a tip one hand size (25 units) away lies on whole units.
    Vec3 richtung;
};

// Index, middle, ring, little: each finger's five joints follow its metacarpal.
constexpr std::array<Finger, 4> kFinger{{
    {HandJoint::IndexMetacarpal, {6, 0, -6}, {9, 0, 14}, {7, 0, 24}},
    {HandJoint::MiddleMetacarpal, {0, 0, -6}, {0, 0, 15}, {0, 0, 25}},
    {HandJoint::RingMetacarpal, {-5, 0, -6}, {-8, 0, 14}, {-7, 0, 24}},
    {HandJoint::LittleMetacarpal, {-10, 0, -7}, {-15, 0, 11}, {-15, 0, 20}},
}};
constexpr Vec3 kHandgelenk{0, 0, -10};
constexpr Vec3 kDaumenansatz{8, -3, -6};
constexpr Vec3 kDaumenOffen{18, -4, 8};
constexpr Vec3 kDaumenFaust{10, -6, 4};
// From the index tip towards where the thumb waits before a pinch.
constexpr Vec3 kDaumenZumZeigefinger{3.0f / 5, -4.0f / 5, 0};
constexpr Vec3 kZielansatz{9, -2, 14};

constexpr int J(HandJoint j) { return static_cast<int>(j); }

Vec3 Seitenrichtig(HandSide side, Vec3 v) { return side == HandSide::Right ? Vec3{-v.x, v.y, v.z} : v; }

/// The finger's joints from metacarpal to tip, the middle two bowed towards
/// the palm side as the finger curls (`kruemmung` 0 … 1).
void SetzeFinger(HandSkeleton::Joints& j, HandSide side, const Finger& f, float verhaeltnis, float kruemmung) {
    const int basis = J(f.metacarpal);
    const Vec3 knoechel = Seitenrichtig(side, f.knuckleAt * kEinheit);
    const Vec3 spitze = Seitenrichtig(side, f.richtung * (verhaeltnis * HandSkeleton::HandSize / 25.0f));
    const Vec3 beuge{0.0f, -kruemmung * Distance(knoechel, spitze) * 0.5f, 0.0f};
    j[static_cast<std::size_t>(basis)] = Seitenrichtig(side, f.metacarpalAt * kEinheit);
    j[static_cast<std::size_t>(basis + 1)] = knoechel;
    j[static_cast<std::size_t>(basis + 2)] = Lerp(knoechel, spitze, 1.0f / 3.0f) + beuge;
    j[static_cast<std::size_t>(basis + 3)] = Lerp(knoechel, spitze, 2.0f / 3.0f) + beuge * 0.5f;
    j[static_cast<std::size_t>(basis + 4)] = spitze;
}

void SetzeDaumen(HandSkeleton::Joints& j, HandSide side, Vec3 spitze) {
    const Vec3 ansatz = Seitenrichtig(side, kDaumenansatz * kEinheit);
    j[J(HandJoint::ThumbMetacarpal)] = ansatz;
    j[J(HandJoint::ThumbProximal)] = Lerp(ansatz, spitze, 0.4f);
    j[J(HandJoint::ThumbDistal)] = Lerp(ansatz, spitze, 0.7f);
    j[J(HandJoint::ThumbTip)] = spitze;
}

}  // namespace

float HandSkeleton::FistRatioAt(float strength) { return OpenRatio - Clamp01(strength) * (OpenRatio - FistRatio); }

float HandSkeleton::PinchStrength(Vec3 thumbTip, Vec3 indexTip) {
    return Clamp01(1.0f - Distance(thumbTip, indexTip) / PinchReach);
}

Vec3 HandSkeleton::AimOrigin(HandSide side) { return Seitenrichtig(side, kZielansatz * kEinheit); }

HandSkeleton::Joints HandSkeleton::Pose(HandSide side, HandGesture gesture, float strength) {
    const float s = gesture == HandGesture::Open ? 0.0f : Clamp01(strength);
    Joints j{};
    j[J(HandJoint::Palm)] = Vec3::Zero();
    j[J(HandJoint::Wrist)] = kHandgelenk * kEinheit;
    const float faust = gesture == HandGesture::Fist ? s : 0.0f;
    const float verhaeltnis = FistRatioAt(faust);
    for (const Finger& f : kFinger) {
        const bool zeigtZumDaumen = gesture == HandGesture::Pinch && f.metacarpal == HandJoint::IndexMetacarpal;
        const float r = zeigtZumDaumen ? PinchIndexRatio : verhaeltnis;
        SetzeFinger(j, side, f, r, (OpenRatio - r) / (OpenRatio - FistRatio));
    }
    if (gesture == HandGesture::Pinch) {
        const Vec3 zeigespitze = j[J(HandJoint::IndexTip)];
        SetzeDaumen(j, side, zeigespitze + Seitenrichtig(side, kDaumenZumZeigefinger) * ((1.0f - s) * PinchReach));
    } else {
        SetzeDaumen(j, side, Seitenrichtig(side, Lerp(kDaumenOffen, kDaumenFaust, faust) * kEinheit));
    }
    return j;
}

}  // namespace obl::app
