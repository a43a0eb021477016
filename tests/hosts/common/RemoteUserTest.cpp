// The scripted user as the test runtime's remote driver takes it: the head
// as the scenario left it, a fist as curled fingers, buttons as trigger and
// squeeze, and each controller pointing at what aim or xr-aim chose, else at
// the floor so that an idle ray hovers nothing.

#include <gtest/gtest.h>

#include "engine/SceneObject.h"
#include "hosts/common/RemoteUser.h"
#include "hosts/common/SimulatedHeadset.h"
#include "platform/meta/RayInteractable.h"
#include "platform/xr/HoverTarget.h"
#include "tests/support/EngineFixture.h"

namespace obl::app {
namespace {

// Puts a scripted user into a known pose and checks the remote state that RemoteUser::From builds
// from it. The tests set the head, the aim targets or the hand and button input on the simulated
// headset, convert, and compare the result. The state is a snapshot, so a change to the user shows
// only after another call of From.
class RemoteUserTest : public test::EngineTest {
protected:
    SimulatedHeadset user{true};
};

TEST_F(RemoteUserTest, CarriesTheHeadAndPointsIdleControllersAtTheFloor) {
    user.Move({0.5f, 1.7f, -0.25f});
    user.Look(30.0f, 10.0f);
    const openxr::RemoteState s = RemoteUser::From(user);
    EXPECT_EQ(s.headPosition, user.position());
    // Compares where the rotations point, not their components, because a quaternion and its
    // negative are the same rotation.
    EXPECT_LT((s.headRotation * Vec3::Forward() - user.rotation() * Vec3::Forward()).Magnitude(), 1e-6f);
    EXPECT_LT((s.right.rotation * Vec3::Forward() - Vec3{0.0f, -1.0f, 0.0f}).Magnitude(), 1e-5f);
    EXPECT_LT((s.left.rotation * Vec3::Forward() - Vec3{0.0f, -1.0f, 0.0f}).Magnitude(), 1e-5f);
    EXPECT_FALSE(s.right.handTracking) << "no PICO input picked: no tracked hands";
}

// The two aims are independent: Aim steers the right controller, XrAim the left, and each target
// carries the component of its own interaction system.
TEST_F(RemoteUserTest, AimAndXrAimPointTheRightAndLeftControllerAtTheirObjects) {
    SceneObject& button = engine().CreateObject("Knopf");
    button.transform().localPosition = {1.0f, 1.5f, 2.0f};
    button.AddComponent<meta::RayInteractable>();
    SceneObject& picture = engine().CreateObject("Bild");
    picture.transform().localPosition = {-1.0f, 1.0f, 1.0f};
    picture.AddComponent<xr::HoverTarget>();
    user.Aim(&button);
    user.XrAim(&picture);
    const openxr::RemoteState s = RemoteUser::From(user);
    // The expected direction starts at the controller, not at the head; the two lie apart, so a
    // ray along the gaze would miss the target.
    const Vec3 toButton = (button.transform().position() - s.right.position).Normalized();
    const Vec3 toPicture = (picture.transform().position() - s.left.position).Normalized();
    EXPECT_LT((s.right.rotation * Vec3::Forward() - toButton).Magnitude(), 1e-5f);
    EXPECT_LT((s.left.rotation * Vec3::Forward() - toPicture).Magnitude(), 1e-5f);
    EXPECT_FALSE(picture.GetComponent<xr::HoverTarget>()->IsHovered()) << "through the runtime only";
}

TEST_F(RemoteUserTest, HandsCurlTheirFingersAndControllersPressTheirButtons) {
    SimulatedPicoInput& pico = user.Pico();
    pico.SetInputMode(InputMode::Hands);
    // A fist at full strength must come out as a curl of exactly 1 on each finger.
    pico.SetGesture(HandSide::Right, HandGesture::Fist, 1.0f);
    pico.PlaceHand(HandSide::Right, {0.2f, 1.2f, 0.4f});
    openxr::RemoteState s = RemoteUser::From(user);
    EXPECT_TRUE(s.right.handTracking);
    EXPECT_EQ(s.right.position, (Vec3{0.2f, 1.2f, 0.4f}));
    for (const float curl : s.right.curl) {
        EXPECT_EQ(curl, 1.0f);
    }
    EXPECT_EQ(s.left.curl[3], 0.0f) << "the open left hand";

    // Same user, other mode: the fist set before must no longer be reported as a tracked hand.
    pico.SetInputMode(InputMode::Controllers);
    pico.SetButton(HandSide::Right, ControllerButton::Trigger, true);
    pico.SetButton(HandSide::Left, ControllerButton::Grip, true);
    s = RemoteUser::From(user);
    EXPECT_FALSE(s.right.handTracking);
    // A pressed button becomes a full analogue value, and Grip is sent as squeeze. Pressing a
    // different button on each side shows that neither sides nor buttons are mixed up.
    EXPECT_EQ(s.right.trigger, 1.0f);
    EXPECT_EQ(s.right.squeeze, 0.0f);
    EXPECT_EQ(s.left.squeeze, 1.0f);
}

}  // namespace
}  // namespace obl::app
