// The simulated headset's gaze ray: it hovers the nearest ray target whose
// hit surface (UI rectangle or collider) lies where the head looks, and
// nothing else; aim and xr-aim hover their object's targets.

#include <gtest/gtest.h>

#include "engine/BoxCollider.h"
#include "engine/Canvas.h"
#include "engine/RectTransform.h"
#include "engine/SceneObject.h"
#include "engine/SphereCollider.h"
#include "hosts/common/SimulatedHeadset.h"
#include "platform/meta/CameraRig.h"
#include "platform/meta/RayInteractable.h"
#include "platform/meta/RaySurface.h"
#include "platform/xr/HoverTarget.h"
#include "tests/support/EngineFixture.h"

namespace obl::app {
namespace {

using meta::InteractableState;

// Places ray targets in an engine scene, points the simulated headset and checks which target ends
// up hovered. Look, LookAt, Aim and XrAim set what the headset should do, and Apply carries it out
// on the engine, so the tests call Apply before they read Gazed or a target's State. Target and
// Canvas2mAhead build the usual scene, a world-space canvas with rectangles measured in
// millimetres. The last test calls RaySurface::Hit directly, without a headset, to check the
// distances for each shape.
class SimulatedHeadsetTest : public test::EngineTest {
protected:
    /// A 200 × 100 mm target centred at `mitte` (mm) on a canvas 2 m ahead at eye height.
    meta::RayInteractable& Target(const char* name, Vec2 mitte, SceneObject* canvas = nullptr) {
        // Targets that should share one canvas must be given it; without one, each call makes a
        // new canvas at the same place.
        SceneObject& parent = canvas ? *canvas : Canvas2mAhead();
        SceneObject& object = engine().CreateObject(name, &parent);
        RectTransform::Of(object).SetSizeDelta({200.0f, 100.0f});
        object.transform().localPosition = {mitte.x, mitte.y, 0.0f};
        return object.AddComponent<meta::RayInteractable>();
    }
    SceneObject& Canvas2mAhead() {
        SceneObject& canvas = engine().CreateObject("Canvas");
        canvas.AddComponent<Canvas>().renderMode = Canvas::RenderMode::WorldSpace;
        // At standing height, a level gaze with no yaw meets the canvas at its centre, the local
        // point (0, 0).
        canvas.transform().localPosition = {0.0f, SimulatedHeadset::StandingHeight, 2.0f};
        // The scale makes one canvas unit a millimetre: a width of 200 becomes 0.2 m in the scene.
        canvas.transform().localScale = {0.001f, 0.001f, 0.001f};
        return canvas;
    }

    SimulatedHeadset headset;
};

TEST_F(SimulatedHeadsetTest, PutsTheHeadOnTheRigAtStandingHeight) {
    auto& rig = engine().CreateObject("Rig").AddComponent<meta::CameraRig>();
    Transform& eye = rig.CreateAnchors();
    headset.Look(90.0f, 0.0f);
    headset.Apply(engine());
    EXPECT_EQ(eye.position().y, 1.6f);
    EXPECT_NEAR(eye.forward().x, 1.0f, 1e-5f);  // positive yaw turns right
    headset.Look(0.0f, 30.0f);
    headset.Apply(engine());
    // The sine of 30° is 0.5, so 0.4 leaves room for rounding while still telling up from down.
    EXPECT_GT(eye.forward().y, 0.4f);  // positive pitch looks up
}

TEST_F(SimulatedHeadsetTest, TheGazeHoversOnlyTheTargetWhereTheHeadLooks) {
    SceneObject& canvas = Canvas2mAhead();
    // The two rectangles cover -300 to -100 mm and 100 to 300 mm, which leaves a gap of 200 mm
    // around the centre.
    auto& links = Target("Links", {-200.0f, 0.0f}, &canvas);
    auto& rechts = Target("Rechts", {200.0f, 0.0f}, &canvas);

    headset.Apply(engine());  // straight ahead: the gap between them
    EXPECT_EQ(headset.Gazed(), nullptr);
    EXPECT_EQ(links.State(), InteractableState::Normal);

    headset.LookAt(rechts.gameObject());
    headset.Apply(engine());
    EXPECT_EQ(headset.Gazed(), &rechts);
    EXPECT_EQ(rechts.State(), InteractableState::Hover);
    EXPECT_EQ(links.State(), InteractableState::Normal);

    // Just past the right edge (300 mm at 2 m is 8.5°).
    headset.Look(9.0f, 0.0f);
    // At 9° the ray meets the canvas 2 m × tan 9° = 317 mm to the right, 17 mm beyond the edge.
    headset.Apply(engine());
    EXPECT_EQ(headset.Gazed(), nullptr);
    EXPECT_EQ(rechts.State(), InteractableState::Normal);

    // Facing backwards, the canvas plane lies behind the head; a ray treated as an endless line
    // would still meet it.
    headset.Look(180.0f, 0.0f);
    headset.Apply(engine());
    EXPECT_EQ(headset.Gazed(), nullptr);
}

TEST_F(SimulatedHeadsetTest, TheNearestActiveSurfaceWins) {
    auto& fern = Target("Fern", {0.0f, 0.0f});
    SceneObject& nah = engine().CreateObject("Nah");
    nah.transform().localPosition = {0.0f, 1.6f, 1.0f};
    // The box is 0.1 m deep, so its front is 0.95 m from the head and comes before the canvas at 2
    // m.
    nah.AddComponent<BoxCollider>().size = {0.3f, 0.3f, 0.1f};
    auto& nahTarget = nah.AddComponent<meta::RayInteractable>();

    headset.Apply(engine());
    EXPECT_EQ(headset.Gazed(), &nahTarget);

    nah.SetActive(false);
    headset.Apply(engine());
    EXPECT_EQ(headset.Gazed(), &fern);
}

TEST_F(SimulatedHeadsetTest, AimAndXrAimHoverTheirObjectsTargets) {
    // This target covers 400 to 600 mm, well away from the level gaze. Its hover can thus come
    // from Aim alone, and Gazed stays null.
    auto& target = Target("Ziel", {500.0f, 0.0f});
    auto& hover = target.gameObject().AddComponent<xr::HoverTarget>();
    headset.Aim(&target.gameObject());
    headset.XrAim(&target.gameObject());
    headset.Apply(engine());
    EXPECT_EQ(headset.Gazed(), nullptr);
    EXPECT_EQ(target.State(), InteractableState::Hover);
    EXPECT_TRUE(hover.IsHovered());

    headset.Aim(nullptr);
    headset.XrAim(nullptr);
    headset.Apply(engine());
    EXPECT_EQ(target.State(), InteractableState::Normal);
    EXPECT_FALSE(hover.IsHovered());
}

// The rays visit live targets only; one switched off under a ray must not
// come back still hovered, and an aimed one is hovered even while off.
TEST_F(SimulatedHeadsetTest, ATargetSwitchedOffUnderTheGazeComesBackNormal) {
    auto& target = Target("Ziel", {0.0f, 0.0f});
    headset.Apply(engine());
    ASSERT_EQ(target.State(), InteractableState::Hover);

    target.gameObject().SetActive(false);
    headset.Apply(engine());
    target.gameObject().SetActive(true);
    // No Apply follows before the state is read, so the hover must already have been cleared when
    // the target came back on. Looking away matters for the last step, where Hover may then come
    // from Aim but not from the gaze.
    headset.Look(180.0f, 0.0f);
    EXPECT_EQ(target.State(), InteractableState::Normal);

    target.SetEnabled(false);
    headset.Aim(&target.gameObject());
    headset.Apply(engine());
    EXPECT_EQ(target.State(), InteractableState::Hover);
}

TEST_F(SimulatedHeadsetTest, RaySurfacesOfEachShape) {
    SceneObject& box = engine().CreateObject("Box");
    box.transform().localPosition = {0.0f, 0.0f, 3.0f};
    // Turned by 45°, the 1 m box points an edge at the ray. Half its diagonal is 0.7071 m, so the
    // hit is at about 2.293 m, not at the 2.5 m of a flat face.
    box.transform().localRotation = Quat::AngleAxis(45.0f, Vec3::Up());
    box.AddComponent<BoxCollider>().size = {1.0f, 1.0f, 1.0f};
    SceneObject& ball = engine().CreateObject("Kugel");
    ball.transform().localPosition = {0.0f, 0.0f, 5.0f};
    ball.AddComponent<SphereCollider>().radius = 0.5f;
    SceneObject& bare = engine().CreateObject("Ohne");

    const auto boxHit = meta::RaySurface::Hit({0, 0, 0}, {0, 0, 1}, box);
    ASSERT_TRUE(boxHit);
    EXPECT_NEAR(*boxHit, 3.0f - 0.7071f, 1e-3f);  // the turned box's front edge
    const auto ballHit = meta::RaySurface::Hit({0, 0, 0}, {0, 0, 1}, ball);
    ASSERT_TRUE(ballHit);
    EXPECT_NEAR(*ballHit, 4.5f, 1e-4f);
    // The ball is behind this ray, which must count as a miss and not as a negative distance.
    EXPECT_FALSE(meta::RaySurface::Hit({0, 0, 0}, {0, 0, -1}, ball));
    // The ray starts 2 m up and the box's top is at 0.5 m, so it passes over.
    EXPECT_FALSE(meta::RaySurface::Hit({0, 2, 0}, {0, 0, 1}, box));
    // An object without a rectangle or collider has no surface to hit.
    EXPECT_FALSE(meta::RaySurface::Hit({0, 0, 0}, {0, 0, 1}, bare));
}

}  // namespace
}  // namespace obl::app
