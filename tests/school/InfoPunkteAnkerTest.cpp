/*
 * Checks that the anchor takes over the head's position in each frame but keeps its own rotation,
 * so children hung under it stay in a fixed world direction from the eyes. The helper places the
 * anchor away from the origin with a 30 degree turn, so a missing move or an unwanted turn shows
 * up.
 */
#include "school/InfoPunkteAnker.h"

#include <gtest/gtest.h>

#include "tests/interaction/HeadPlacementFixture.h"

namespace obl {
namespace {

class InfoPunkteAnkerTest : public test::HeadPlacementTest {
protected:
    InfoPunkteAnker& Anchor(meta::CameraRig* rig) {
        SceneObject& objekt = engine().CreateObject("InfoPunkte");
        objekt.transform().SetPositionAndRotation({5, 5, 5}, Quat::Euler(0, 30, 0));
        auto& anchor = objekt.AddComponent<InfoPunkteAnker>();
        anchor.cameraRig = rig;
        return anchor;
    }
};

TEST_F(InfoPunkteAnkerTest, FollowsTheHeadsPositionButNotItsTurn) {
    meta::CameraRig& rig = AddRig({0, 1.6f, 0});
    InfoPunkteAnker& anchor = Anchor(&rig);
    SceneObject& point = engine().CreateObject("InfoPunkt 1-1", &anchor.gameObject());
    point.transform().localPosition = {0, 0, 2};
    Step();
    test::ExpectNear(anchor.transform().position(), {0, 1.6f, 0}, "after the first frame");

    const Quat before = anchor.transform().rotation();
    rig.CenterEyeAnchor()->SetPositionAndRotation({0.4f, 1.5f, -0.2f}, Quat::Euler(20, 90, 10));
    Step();
    test::ExpectNear(anchor.transform().position(), {0.4f, 1.5f, -0.2f}, "after a step sideways and a turn");
    EXPECT_EQ(anchor.transform().rotation(), before);
    // So a point below it keeps its direction from the eyes.
    const Vec3 direction = (point.transform().position() - Vec3(0.4f, 1.5f, -0.2f)).Normalized();
    // The point hangs 2 units along the anchor's local forward, so its direction from the eyes is
    // the anchor's unchanged rotation applied to forward.
    test::ExpectNear(direction, before * Vec3::Forward(), "direction of the point");
}

TEST_F(InfoPunkteAnkerTest, WithoutAHeadStaysWhereItIsAndFindsTheMainCameraLater) {
    InfoPunkteAnker& anchor = Anchor(nullptr);
    Step();
    test::ExpectNear(anchor.transform().position(), {5, 5, 5}, "without a head");
    // The camera comes after a frame without one, so the anchor has to go on looking.
    AddMainCamera({1, 1.7f, 1});
    Step();
    test::ExpectNear(anchor.transform().position(), {1, 1.7f, 1}, "once the main camera is there");
}

}  // namespace
}  // namespace obl
