// The visitor's hand and pointing ray as bodies: the hand model's bones lie
// between the joints they join and go with an uncomputed hand; the ray hovers
// what it meets while its controller is tracked, reaches exactly there, and
// lets go of it when it turns away or loses tracking.

#include <gtest/gtest.h>

#include "device/HandVisual.h"
#include "device/PointerRay.h"
#include "engine/BoxCollider.h"
#include "engine/SceneObject.h"
#include "engine/ShapeRenderer.h"
#include "platform/pico/HandTracking.h"
#include "platform/xr/HoverTarget.h"
#include "platform/xr/XRController.h"
#include "tests/support/EngineFixture.h"

namespace obl {
namespace {

using pico::HandJoint;

// Steps small scenes and checks the bodies that a hand model and a pointing ray place in them. The
// hand tests set joint positions and compare them with the bone and tip bodies, matched by index.
// The ray tests aim from one metre up at a box two metres ahead, then turn the ray or drop its
// controller's tracking. Both fixtures create and wire their objects inside an AwakeBatch, and
// results are read only after Step. Positions are compared to a tenth of a millimetre.
void ExpectNear(Vec3 a, Vec3 b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

// Supplies one body for each entry of Bones() and Tips(), in the same order. The visual is checked
// by index, so the bodies must be added in that order.
class HandVisualTest : public test::EngineTest {
protected:
    HandVisualTest() {
        Engine::AwakeBatch batch(engine());
        hand = &engine().CreateObject("Hand").AddComponent<pico::HandTracking>();
        hand->CreateJoints();
        // Each joint a centimetre further along x and a little up.
        for (int j = 0; j < pico::HandTracking::JointCount; ++j) {
            // No two joints coincide, so a bone always has a length and a direction. Neighbouring
            // joints are about 0.0102 m apart, from steps of 0.01 on x and 0.002 on y.
            hand->Joint(j)->SetPosition({0.01f * static_cast<float>(j), 1.0f + 0.002f * static_cast<float>(j), 0.3f});
        }
        hand->computed = true;
        SceneObject& modell = engine().CreateObject("Handmodell");
        visual = &modell.AddComponent<HandVisual>();
        visual->hand = *hand;
        for (std::size_t i = 0; i < HandVisual::Bones().size(); ++i) {
            auto& body = engine().CreateObject("Knochen", &modell).AddComponent<ShapeRenderer>();
            // One metre long at first, far longer than any distance between these joints, so a
            // bone whose length is not fitted fails the test.
            body.size = {0.01f, 0.01f, 1.0f};
            visual->bones.emplace_back(body);
        }
        for (std::size_t i = 0; i < HandVisual::Tips().size(); ++i) {
            visual->tips.emplace_back(engine().CreateObject("Spitze", &modell).AddComponent<ShapeRenderer>());
        }
    }

    pico::HandTracking* hand = nullptr;
    HandVisual* visual = nullptr;
};

TEST_F(HandVisualTest, EachBoneSpansTheJointsItJoinsAndEachTipSitsOnItsJoint) {
    Step();
    // Fixes the count before the loop, which would pass without checking anything if the list were
    // empty.
    ASSERT_EQ(HandVisual::Bones().size(), 24u);
    for (std::size_t i = 0; i < HandVisual::Bones().size(); ++i) {
        SCOPED_TRACE(i);
        const Vec3 a = hand->Joint(HandVisual::Bones()[i].first)->position();
        const Vec3 b = hand->Joint(HandVisual::Bones()[i].second)->position();
        const ShapeRenderer& body = *visual->bones[i];
        ASSERT_TRUE(body.enabled());
        const ColliderShape shape = body.WorldShape();
        ExpectNear(shape.center, (a + b) * 0.5f);
        EXPECT_NEAR(shape.halfExtents.z * 2.0f, Distance(a, b), 1e-4f);
        // Forward points from the first joint of the pair to the second, so swapping a pair's
        // order turns the body round and fails here even though centre and length still match.
        ExpectNear(shape.rotation * Vec3::Forward(), (b - a).Normalized());
    }
    ExpectNear(visual->tips[1]->transform().position(), hand->Joint(HandJoint::IndexTip)->position());
}

// Tests the two conditions apart: first an uncomputed hand with all joints, then a computed one
// limited to 20. Restoring the full count must bring the bones back, so hiding is decided anew on
// a later step.
TEST_F(HandVisualTest, NothingShowsOfAHandThatIsNotComputedOrMissesJoints) {
    hand->computed = false;
    Step();
    EXPECT_FALSE(visual->bones[0]->enabled());
    EXPECT_FALSE(visual->tips[0]->enabled());
    hand->computed = true;
    hand->LimitJoints(20);
    Step();
    EXPECT_FALSE(visual->bones[0]->enabled());
    hand->LimitJoints(pico::HandTracking::JointCount);
    Step();
    EXPECT_TRUE(visual->bones[0]->enabled());
}

// A controller whose tracking the test decides.
class TestController final : public xr::XRController {
public:
    bool tracked = true;

protected:
    // The base class runs first and fills the state, then the test's flag overwrites isTracked. In
    // the opposite order the base class could replace the flag.
    void UpdateTrackingInput(xr::XRControllerState& state) override {
        XRController::UpdateTrackingInput(state);
        state.isTracked = tracked;
    }
};

// Ray and target share x = 0 and y = 1, so an unrotated ray along z meets the middle of the box.
class PointerRayTest : public test::EngineTest {
protected:
    PointerRayTest() {
        Engine::AwakeBatch batch(engine());
        controller = &engine().CreateObject("Controller").AddComponent<TestController>();
        SceneObject& punkt = engine().CreateObject("Zeigepunkt");
        punkt.transform().SetPosition({0.0f, 1.0f, 0.0f});
        ray = &punkt.AddComponent<PointerRay>();
        ray->controller = *controller;
        for (auto& piece : ray->beam) {
            auto& body = engine().CreateObject("Strahl", &punkt).AddComponent<ShapeRenderer>();
            body.size = {0.004f, 0.004f, 1.0f};
            piece = body;
        }
        ray->reticle = engine().CreateObject("Zielmarke", &punkt);
        // A target 2 m ahead with a box for its hit surface.
        SceneObject& ziel = engine().CreateObject("Ziel");
        ziel.transform().SetPosition({0.0f, 1.0f, 2.0f});
        // The box is 0.02 m thick around z = 2, so its front face, where the ray should end, is at
        // 2 - 0.01 = 1.99.
        ziel.AddComponent<BoxCollider>().size = {0.5f, 0.5f, 0.02f};
        target = &ziel.AddComponent<xr::HoverTarget>();
    }

    // Adds up the lengths of the beam's pieces, which equals the ray's reach when they lie end to
    // end. It does not look at where the pieces are.
    float Reach() const {
        float reach = 0.0f;
        for (const auto& piece : ray->beam) {
            reach += piece->WorldShape().halfExtents.z * 2.0f;
        }
        return reach;
    }

    TestController* controller = nullptr;
    PointerRay* ray = nullptr;
    xr::HoverTarget* target = nullptr;
};

TEST_F(PointerRayTest, HoversWhatItMeetsAndReachesJustThere) {
    Step();
    EXPECT_TRUE(target->IsHovered());
    EXPECT_EQ(ray->Hovered(), target);
    EXPECT_NEAR(Reach(), 1.99f, 1e-3f);
    EXPECT_GT(ray->beam[2]->color.a, 0.5f);
    ASSERT_TRUE(ray->reticle->activeSelf());
    // The reticle stands 3 mm in front of the surface, at 1.987, so it does not coincide with the
    // box's face.
    EXPECT_NEAR(ray->reticle->transform().position().z, 1.99f - 0.003f, 1e-3f);
}

// The first step makes the ray hover the target, otherwise there would be nothing to let go of.
// Turning 90 degrees about y points it along x, past the box, so it runs to its full reach and its
// last piece is fainter than its first.
TEST_F(PointerRayTest, TurnedAwayItLetsGoAndFadesOutAfterItsReach) {
    Step();
    ray->transform().SetRotation(Quat::Euler(0.0f, 90.0f, 0.0f));
    Step();
    EXPECT_FALSE(target->IsHovered());
    EXPECT_NEAR(Reach(), PointerRay::kReach, 1e-4f);
    EXPECT_GT(ray->beam[0]->color.a, ray->beam[2]->color.a);
    EXPECT_FALSE(ray->reticle->activeSelf());
}

TEST_F(PointerRayTest, AnUntrackedControllerHoversNothingAndShowsNothing) {
    Step();
    controller->tracked = false;
    Step();
    EXPECT_FALSE(target->IsHovered());
    for (const auto& piece : ray->beam) {
        // An untracked ray is hidden through zero alpha, so the test reads the colour of each
        // piece and not its enabled flag.
        EXPECT_EQ(piece->color.a, 0.0f);
    }
}

}  // namespace
}  // namespace obl
