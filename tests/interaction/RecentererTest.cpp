/*
 * Checks that a content root is placed at the user's head: at the head's position, lowered by a
 * default 0.7 m, and turned to its horizontal heading while staying upright. The head is the rig's
 * centre-eye anchor if there is one, else the main camera; without a head or a root nothing moves.
 * Placement happens on a direct call, in the first frame, and whenever the display service reports
 * a recentring, for as long as the component lives.
 */
#include "interaction/Recenterer.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/Engine.h"
#include "interaction/HeadAnchor.h"
#include "platform/meta/SimulatedDisplayService.h"
#include "tests/interaction/HeadPlacementFixture.h"

namespace obl {
namespace {

using test::ExpectNear;

class RecentererTest : public test::HeadPlacementTest {
protected:
    // Members are initialised before this body runs, so both objects exist here. The odd starting
    // pose makes a root left alone differ from one that was placed.
    RecentererTest() {
        root.SetPositionAndRotation({5, 5, 5}, Quat::Euler(0, 33, 0));
        recenterer.globalParent = root;
    }

    void ExpectRootAt(Vec3 position, Vec3 forward) {
        ExpectNear(root.position(), position, "position");
        ExpectNear(root.forward(), forward, "forward");
        // Checked on every placement, so that no pitch or roll of the head may leak into the
        // content.
        ExpectNear(root.up(), Vec3::Up(), "up");
    }
    void ExpectRootUntouched() { ExpectRootAt({5, 5, 5}, Quat::Euler(0, 33, 0) * Vec3::Forward()); }

    Transform& root = engine().CreateObject("Inhalt").transform();
    Recenterer& recenterer = engine().CreateObject("Recenterer").AddComponent<Recenterer>();
};

TEST_F(RecentererTest, HeadIsTheRigAnchorBeforeTheMainCamera) {
    Transform& camera = AddMainCamera({0, 1, 0});
    meta::CameraRig& rig = AddRig({1, 2, 3});
    EXPECT_EQ(HeadAnchor::Resolve(&rig), rig.CenterEyeAnchor());
    EXPECT_EQ(HeadAnchor::Resolve(nullptr), &camera);
    // A rig on which CreateAnchors was never called has no centre eye, so it counts as no rig and
    // the camera is taken.
    meta::CameraRig& empty = engine().CreateObject("LeeresRig").AddComponent<meta::CameraRig>();
    EXPECT_EQ(HeadAnchor::Resolve(&empty), &camera);
}

TEST_F(RecentererTest, WithoutRigFollowsTheMainCamera) {
    AddMainCamera({1, 1.6f, 2}, Quat::Euler(0, 90, 0));
    recenterer.RecenterNow();
    // The height is 1.6 - 0.7 = 0.9, and a yaw of 90 degrees faces +x.
    ExpectRootAt({1, 0.9f, 2}, {1, 0, 0});
}

TEST_F(RecentererTest, WithoutAnyHeadLeavesTheRootAlone) {
    // The rig has no anchors and the scene no main camera, so no head can be found.
    recenterer.cameraRig = engine().CreateObject("Rig").AddComponent<meta::CameraRig>();
    recenterer.RecenterNow();
    ExpectRootUntouched();
}

TEST_F(RecentererTest, WithoutRootDoesNothing) {
    AddMainCamera({0, 1, 0});
    recenterer.globalParent.Reset();
    recenterer.RecenterNow();
    ExpectRootUntouched();
}

TEST_F(RecentererTest, HeadLookingStraightUpOrDownFacesWorldForward) {
    // At 90 degrees the view has no horizontal part, and at 89.9 only about 0.0017 of its length,
    // too little to give a heading. The yaw of 45 is then dropped in favour of world forward.
    for (const float pitch : {90.0f, -90.0f, 89.9f}) {
        recenterer.cameraRig = AddRig({2, 1.5f, -1}, Quat::Euler(pitch, 45, 0));
        recenterer.RecenterNow();
        ExpectRootAt({2, 0.8f, -1}, Vec3::Forward());
    }
}

TEST_F(RecentererTest, PitchAndRollAreIgnoredOnlyTheHeadingCounts) {
    recenterer.cameraRig = AddRig({0, 1.7f, 0}, Quat::Euler(-35, 60, 25));
    recenterer.RecenterNow();
    // The pitch of -35 shortens the horizontal part of the view to about 0.82, so it has to be
    // brought back to unit length to match this vector.
    const Vec3 heading{std::sin(60 * kDeg2Rad), 0, std::cos(60 * kDeg2Rad)};
    ExpectRootAt({0, 1.0f, 0}, heading);
}

TEST_F(RecentererTest, VerticalOffsetIsAppliedTheForwardOffsetIsNot) {
    recenterer.cameraRig = AddRig({0, 1.7f, 0});
    recenterer.yOffsetMeters = 0.25f;
    // Large enough that using it would move the root visibly; the expected position has no trace
    // of it.
    recenterer.forwardOffsetMeters = 3.0f;
    recenterer.RecenterNow();
    ExpectRootAt({0, 1.95f, 0}, Vec3::Forward());
}

TEST_F(RecentererTest, RootBelowAMovedParentGetsItsWorldPose) {
    SceneObject& holder = engine().CreateObject("Halter");
    // The holder is both shifted and turned, so a world pose written as a local one would miss in
    // position and in direction.
    holder.transform().SetPositionAndRotation({10, 0, 0}, Quat::Euler(0, -90, 0));
    root.gameObject().SetParent(&holder);
    recenterer.cameraRig = AddRig({1, 1.5f, 1}, Quat::Euler(0, 180, 0));
    recenterer.RecenterNow();
    ExpectRootAt({1, 0.8f, 1}, {0, 0, -1});
}

TEST_F(RecentererTest, FirstFramePlacesTheRootWithoutADisplayService) {
    ASSERT_EQ(meta::DisplayService::Instance(), nullptr);
    recenterer.cameraRig = AddRig({0, 1.6f, 0}, Quat::Euler(0, -90, 0));
    Step();
    ExpectRootAt({0, 0.9f, 0}, {-1, 0, 0});
}

TEST_F(RecentererTest, FollowsTheDisplayServicesRecentringUntilDestroyed) {
    // Installed before the first step, because the component asks for a recentring and subscribes
    // in its first frame.
    meta::ScopedDisplayService scoped(std::make_unique<meta::SimulatedDisplayService>());
    auto& service = static_cast<meta::SimulatedDisplayService&>(*scoped.get());
    meta::CameraRig& rig = AddRig({0, 1.6f, 0});
    recenterer.cameraRig = rig;

    Step();
    EXPECT_EQ(service.RecenterRequests(), 1);
    EXPECT_EQ(service.poseRecentered.Count(), 1u);
    ExpectRootAt({0, 0.9f, 0}, Vec3::Forward());

    // The user's recentre gesture, with the head turned and moved meanwhile.
    rig.CenterEyeAnchor()->SetPositionAndRotation({3, 1.2f, 0}, Quat::Euler(0, 90, 0));
    service.SimulateUserRecenter();
    // There is no step in between: the handler places the root within the service's call. The
    // height is 1.2 - 0.7 = 0.5.
    ExpectRootAt({3, 0.5f, 0}, {1, 0, 0});
    Step();
    EXPECT_EQ(service.RecenterRequests(), 1);  // only at the first frame

    engine().Destroy(recenterer.gameObject());
    // The subscription has to be gone once this frame is over. The head is then moved far off, so
    // a handler still attached would drag the root along.
    Step();
    EXPECT_EQ(service.poseRecentered.Count(), 0u);
    rig.CenterEyeAnchor()->SetPosition({9, 9, 9});
    service.SimulateUserRecenter();
    ExpectRootAt({3, 0.5f, 0}, {1, 0, 0});
}

}  // namespace
}  // namespace obl
