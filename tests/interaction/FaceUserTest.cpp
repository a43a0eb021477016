/*
 * Checks a component that turns its object's forward axis towards the user's head at each frame.
 * The head is the rig's centre-eye anchor if there is one, else the main camera. Add builds the
 * sign at the origin, so the expected directions follow directly from the head's position.
 */
#include "interaction/FaceUser.h"

#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "tests/interaction/HeadPlacementFixture.h"

namespace obl {
namespace {

using test::ExpectNear;

class FaceUserTest : public test::HeadPlacementTest {
protected:
    FaceUser& Add(bool keepUpright, meta::CameraRig* rig = nullptr) {
        // Holds back Awake until the function returns, so the component wakes with both settings
        // in place.
        Engine::AwakeBatch batch(engine());
        SceneObject& obj = engine().CreateObject("Schild");
        auto& face = obj.AddComponent<FaceUser>();
        face.keepUpright = keepUpright;
        face.cameraRig = rig;
        return face;
    }
};

TEST_F(FaceUserTest, UprightTurnsAboutTheVerticalOnlyEvenFarBelowTheHead) {
    AddMainCamera({0, 50, 3});
    FaceUser& face = Add(true);
    Step();
    // The head is 50 m up and 3 m away; upright mode drops the height and leaves pure +z.
    ExpectNear(face.transform().forward(), {0, 0, 1}, "forward");
    ExpectNear(face.transform().up(), Vec3::Up(), "up");
}

TEST_F(FaceUserTest, NotUprightAlsoTilts) {
    AddMainCamera({0, 4, 3});
    FaceUser& face = Add(false);
    face.transform().SetPosition({0, 0, 0});
    Step();
    // The offset (0, 4, 3) has length 5, giving 0.8 and 0.6.
    ExpectNear(face.transform().forward(), {0, 0.8f, 0.6f}, "forward");
}

TEST_F(FaceUserTest, UsesTheRigAnchorAndKeepsFollowingIt) {
    // Following this camera instead of the rig would give (0, 0, -1).
    AddMainCamera({0, 0, -5});
    meta::CameraRig& rig = AddRig({4, 0, 0});
    FaceUser& face = Add(true, &rig);
    Step();
    ExpectNear(face.transform().forward(), {1, 0, 0}, "towards the anchor");
    rig.CenterEyeAnchor()->SetPosition({0, 0, 2});
    Step();
    ExpectNear(face.transform().forward(), {0, 0, 1}, "after the head moved");
}

TEST_F(FaceUserTest, WithinOneCentimetreKeepsItsRotation) {
    Transform& head = AddMainCamera({3, 0, 0});
    FaceUser& face = Add(true);
    Step();
    // The horizontal distance is about 7 mm. Turning anyway would give a diagonal direction, so
    // the old +x shows that the rotation was kept.
    head.SetPosition({0.005f, 0.5f, 0.005f});  // far above, but horizontally within 1 cm
    Step();
    ExpectNear(face.transform().forward(), {1, 0, 0}, "kept");
}

TEST_F(FaceUserTest, FindsAHeadThatAppearsLater) {
    FaceUser& face = Add(true);
    Step();
    ExpectNear(face.transform().forward(), {0, 0, 1}, "no head yet");
    AddMainCamera({-2, 0, 0});
    Step();
    ExpectNear(face.transform().forward(), {-1, 0, 0}, "head found");
}

}  // namespace
}  // namespace obl
