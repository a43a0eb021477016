#pragma once
// The PICO SDK's hand component for one hand: the 26 joint transforms (which
// the SDK moves every frame while it tracks the hand), whether the current
// hand pose has been computed, the aim ray pose with its validity, and the
// pinch flag and strength. On the desktop the host or a test fills the fields
// and moves the joints; until then the hand is not computed. Main thread only.

#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/Transform.h"

namespace obl::pico {

/// Joint numbers of the 26-joint hand: palm, wrist, the thumb's four joints,
/// then five for each finger from the index to the little finger, each
/// finger ending at its tip.
enum class HandJoint : int {
    Palm = 0,
    Wrist = 1,
    ThumbMetacarpal = 2,
    ThumbProximal = 3,
    ThumbDistal = 4,
    ThumbTip = 5,
    IndexMetacarpal = 6,
    IndexProximal = 7,
    IndexIntermediate = 8,
    IndexDistal = 9,
    IndexTip = 10,
    MiddleMetacarpal = 11,
    MiddleProximal = 12,
    MiddleIntermediate = 13,
    MiddleDistal = 14,
    MiddleTip = 15,
    RingMetacarpal = 16,
    RingProximal = 17,
    RingIntermediate = 18,
    RingDistal = 19,
    RingTip = 20,
    LittleMetacarpal = 21,
    LittleProximal = 22,
    LittleIntermediate = 23,
    LittleDistal = 24,
    LittleTip = 25,
};

/// A pose in the tracking space of the hand (the parent of the joints).
struct HandPose {
    Vec3 position = Vec3::Zero();
    Quat orientation = Quat::Identity();
};

/// Which hand a hand component follows.
enum class HandType { HandLeft = 0, HandRight = 1 };

class HandTracking : public Component {
public:
    static constexpr int JointCount = 26;

    /// Set by the scene; the SDK (or the host) feeds this hand's data.
    HandType handType = HandType::HandLeft;

    /// The joint transforms in joint-number order. Empty when the SDK has not
    /// built the joint list; it may also be shorter than JointCount, and an
    /// entry reads absent once its object is destroyed.
    std::vector<Ref<Transform>> handJoints;
    /// Whether the SDK computed the hand pose for the current frame.
    bool computed = false;
    /// The aim ray's origin and direction; meaningful only while aimRayValid.
    HandPose aimRayPose;
    bool aimRayValid = false;
    /// Whether thumb and index finger touch, and how close they are (0 … 1).
    bool pinching = false;
    float pinchStrength = 0.0f;

    /// The joint's transform, or nullptr when the list is too short for it or
    /// the joint's object is gone.
    Transform* Joint(int joint) const;
    Transform* Joint(HandJoint joint) const { return Joint(static_cast<int>(joint)); }

    /// Builds JointCount joint objects ("Joint0" … "Joint25") below this
    /// component's object, all at its origin, and fills handJoints with them.
    /// For the host and tests.
    void CreateJoints();
    /// Keeps only the first `count` (0 … JointCount) of the joints
    /// CreateJoints built in handJoints, as the SDK hands out a partial list
    /// while it is still building the skeleton; a larger count later brings
    /// them back. For the host and tests.
    void LimitJoints(int count);

private:
    std::vector<Ref<Transform>> _builtJoints;
};

}  // namespace obl::pico
