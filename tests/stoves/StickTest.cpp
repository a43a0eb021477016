// Stick: the safety reset brings a stick that was thrown too far from the
// head or fell too low back to its place of scene load, under its parent of
// then, at rest.

#include "stoves/Stick.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/Rigidbody.h"
#include "platform/meta/CameraRig.h"
#include "tests/stoves/StickSceneFixture.h"

namespace obl {
namespace {

using test::ExpectNear;

constexpr Vec3 kHead{0.0f, 1.6f, 0.0f};
// Relative to the table, not to the world.
constexpr Vec3 kOnTable{0.2f, 0.1f, 0.05f};
const Quat kLying = Quat::Euler(0, 0, 90);

// Puts the stick on a table that is raised and turned, so that local and world pose differ and a
// reset that mixed them up would be noticed.
class StickTest : public test::StickSceneTest {
protected:
    StickTest() {
        // The members below are initialised before this body runs: the stick is already the
        // table's child and moves along, and its local pose stays kOnTable.
        table.transform().SetPositionAndRotation({0.0f, 0.8f, 0.6f}, Quat::Euler(0, 30, 0));
        stick.cameraRig = rig;
    }

    /// A hand takes the stick off the table and lets it fly with `velocity`
    /// (and gravity when `falls`), as a release from a grab does.
    void Throw(Vec3 velocity, bool falls) {
        // Keeps the world pose on the change of parent, so the stick then follows the hand's move.
        // The release below keeps it too and leaves the stick without a parent, which is how the
        // tests tell a flying stick from one back home.
        stick.gameObject().SetParent(&hand, true);
        hand.transform().SetPosition({0.1f, 1.2f, 0.3f});
        stick.transform().localRotation = Quat::Euler(70, 10, 0);
        stick.gameObject().SetParent(nullptr, true);
        // A kinematic body ignores its velocity, so this has to be off for the throw to carry the
        // stick away.
        body.isKinematic = false;
        body.useGravity = falls;
        body.velocity = velocity;
        // Gives the stick a spin as well, so that ExpectHomeAtRest can tell whether the reset
        // stops the rotation too.
        body.angularVelocity = {3, 0, 1};
    }

    void ExpectHomeAtRest() {
        EXPECT_EQ(stick.transform().parent(), &table.transform());
        ExpectNear(stick.transform().localPosition, kOnTable, "local position");
        // Compares the turned axes and not the quaternion's components, since q and -q are the
        // same rotation. Forward and up together fix it completely.
        const Quat r = stick.transform().localRotation;
        ExpectNear(r * Vec3::Forward(), kLying * Vec3::Forward(), "forward");
        ExpectNear(r * Vec3::Up(), kLying * Vec3::Up(), "up");
        ExpectNear(body.velocity, Vec3::Zero(), "velocity");
        ExpectNear(body.angularVelocity, Vec3::Zero(), "angular velocity");
    }

    // The order of these members matters, as they are initialised from top to bottom: the stick
    // needs its table, and the body is fetched from the stick.
    SceneObject& table = engine().CreateObject("Tisch");
    SceneObject& hand = engine().CreateObject("Hand");
    meta::CameraRig& rig = AddRig(kHead);
    Stick& stick = AddStick("Stick1", kOnTable, &table, kLying);
    Rigidbody& body = *stick.gameObject().GetComponent<Rigidbody>();
};

struct ThrowCase {
    std::string name;
    Vec3 velocity;
    bool falls;
    // The most frames the stick may take to get back; the run stops as soon as it is home.
    int frames;
    float maxDistance = 3.0f;
};

class StickThrowTest : public StickTest, public ::testing::WithParamInterface<ThrowCase> {};

TEST_P(StickThrowTest, AStickThrownAwayOrDroppedReturnsHomeAtRest) {
    stick.maxDistanceFromHeadMeters = GetParam().maxDistance;
    Throw(GetParam().velocity, GetParam().falls);
    // Makes sure the stick really left the table. If it were still its child, the wait below would
    // succeed at once without any reset.
    ASSERT_EQ(stick.transform().parent(), nullptr);
    const bool back = RunUntil([this] { return stick.transform().parent() == &table.transform(); }, GetParam().frames);
    ASSERT_TRUE(back);
    ExpectHomeAtRest();
}

// The dropped stick gets a limit of 10 m because the height of -2 m lies 3.6 m below the head at
// 1.6 m. With the usual 3 m the distance would bring it back first and the height would go
// untested.
INSTANTIATE_TEST_SUITE_P(Cases, StickThrowTest,
                         ::testing::Values(ThrowCase{"ThrownFarAcrossTheRoom", {8, 2, 0}, false, 60},
                                           ThrowCase{"ThrownUpAndAwayBehindTheHead", {0, 3, -6}, false, 60},
                                           ThrowCase{"DroppedThroughTheFloor", {0, 0, 0}, true, 90, 10.0f}),
                         [](const auto& info) { return info.param.name; });

struct PlaceCase {
    std::string name;
    Vec3 position;
    bool reset;
    float maxDistance = 3.0f;
};

class StickLimitTest : public StickTest, public ::testing::WithParamInterface<PlaceCase> {};

// Places the stick directly instead of throwing it, and a single step has to decide. Exactly on a
// limit it stays; 1 cm beyond, it goes home.
TEST_P(StickLimitTest, TheLimitsAreStrict) {
    stick.maxDistanceFromHeadMeters = GetParam().maxDistance;
    stick.gameObject().SetParent(nullptr, true);
    stick.transform().SetPosition(GetParam().position);
    Step();
    if (GetParam().reset) {
        ExpectHomeAtRest();
    } else {
        EXPECT_EQ(stick.transform().parent(), nullptr);
        ExpectNear(stick.transform().position(), GetParam().position, "position");
    }
}

// Each limit is tried alone: the distance cases stay at head height, and the height cases raise
// the distance limit to 10 m.
INSTANTIATE_TEST_SUITE_P(Cases, StickLimitTest,
                         ::testing::Values(PlaceCase{"ThreeMetresFromTheHeadStays", kHead + Vec3{0, 0, 3}, false},
                                           PlaceCase{"BeyondThreeMetresReturns", kHead + Vec3{0, 0, 3.01f}, true},
                                           PlaceCase{"AtMinusTwoMetresStays", {0, -2, 0}, false, 10.0f},
                                           PlaceCase{"BelowMinusTwoMetresReturns", {0, -2.01f, 0}, true, 10.0f}),
                         [](const auto& info) { return info.param.name; });

TEST_F(StickTest, TheHeadIsTheRigBeforeTheMainCamera) {
    Transform& camera = AddMainCamera({20, 0, 0});
    // 1 m from the rig's head but about 20 m from the camera, so the choice of head decides
    // whether the 3 m limit is broken.
    stick.transform().SetPosition(kHead + Vec3{0, 0, 1});
    Step();
    EXPECT_EQ(stick.GetHeadTransform(), rig.CenterEyeAnchor());
    ExpectNear(stick.transform().position(), kHead + Vec3{0, 0, 1}, "near the rig, far from the camera: stays");

    // Clears only the stick's reference; the rig stays in the scene. The stick now falls back to
    // the main camera and is too far away without having moved.
    stick.cameraRig.Reset();
    Step();
    EXPECT_EQ(stick.GetHeadTransform(), &camera);
    ExpectHomeAtRest();
}

TEST_F(StickTest, WithoutAHeadTheResetWaits) {
    // This test adds no main camera either, so nothing is left to measure from. Even the height
    // limit, which needs no head, does not act then.
    stick.cameraRig.Reset();
    Throw({0, 0, 0}, true);
    RunFor(1.5);
    EXPECT_LT(stick.transform().position().y, -2.0f);
    EXPECT_EQ(stick.GetHeadTransform(), nullptr);

    stick.cameraRig = rig;
    // The missed reset is made up in the first step with a head again.
    Step();
    ExpectHomeAtRest();
}

TEST_F(StickTest, AHiddenStickIsNotReset) {
    stick.gameObject().SetParent(nullptr, true);
    // Well below the height limit, so only being hidden keeps the stick from going home.
    stick.transform().SetPosition({0, -5, 0});
    stick.gameObject().SetActive(false);
    RunFor(0.5);
    EXPECT_EQ(stick.transform().parent(), nullptr);
    stick.gameObject().SetActive(true);
    Step();
    ExpectHomeAtRest();
}

TEST_F(StickTest, TheInitialPoseIsTheOneOfSceneLoadNotOfALaterMove) {
    stick.transform().SetPosition({0.0f, 1.0f, 0.5f});  // as the stacking into the basket moves it
    // The new place is within both limits, so this step resets nothing. It also must not take the
    // new place over as the initial pose, which the direct call below would reveal.
    Step();
    stick.ResetToInitialPose();
    ExpectHomeAtRest();
}

}  // namespace
}  // namespace obl
