// The gaze point near the school's info points: it shows only while an
// enabled marker that has not been opened lies close to the view direction.

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "engine/Material.h"
#include "interaction/Blickpunkt.h"
#include "school/InfoPunkt.h"
#include "tests/interaction/HeadPlacementFixture.h"
#include "tests/support/CaseName.h"

namespace obl {
namespace {

using test::kExactFrame;
// Markers are placed relative to this point and the rig gets the same one, so an angle passed to
// InfoPointAt is the angle seen from the eyes.
const Vec3 kEye{0, 1.6f, 0};

class BlickpunktNearTest : public test::HeadPlacementTest {
protected:
    BlickpunktNearTest() {
        rig = &AddRig(kEye);
        gazePoint = &engine().CreateObject("Blickpunktgeber").AddComponent<Blickpunkt>();
        gazePoint->cameraRig = rig;
        gazePoint->nurNahZielen = true;
    }

    /// An info point whose marker lies 3 m from the eyes, `degrees` degrees to
    /// the right of straight ahead.
    InfoPunkt& InfoPointAt(double degrees, SceneObject* group = nullptr) {
        SceneObject& objekt = engine().CreateObject("InfoPunkt", group);
        const double rad = degrees * 3.14159265358979323846 / 180.0;
        // The marker stays at eye height, so its bearing is the whole angle to the view direction:
        // 0° lies at (0, 1.6, 3), 90° at (3, 1.6, 0), and a negative angle to the left.
        objekt.transform().SetPosition(
            kEye + Vec3(static_cast<float>(3.0 * std::sin(rad)), 0.0f, static_cast<float>(3.0 * std::cos(rad))));
        auto& marker = objekt.AddComponent<meta::RayInteractable>();
        auto& point = objekt.AddComponent<InfoPunkt>();
        point.markeTreffer = marker;
        return point;
    }

    // Runs half a second first, twice what a full fade takes, so the answer is the settled state
    // and not a frame of the fade. Each call therefore moves time on, also for a marker left
    // hovering.
    bool Shown() {
        RunFor(0.5, kExactFrame);
        const SceneObject* dot = engine().FindObject("Blickpunkt");
        return dot && dot->activeSelf() && gazePoint->_material->color().a > 0.0f;
    }

    meta::CameraRig* rig = nullptr;
    Blickpunkt* gazePoint = nullptr;
};

struct Angle {
    const char* name;
    double degrees;
    bool shown;
};

void PrintTo(const Angle& w, std::ostream* os) { *os << w.degrees << "°"; }

class BlickpunktAngleTest : public BlickpunktNearTest, public ::testing::WithParamInterface<Angle> {};

TEST_P(BlickpunktAngleTest, ShowsForAMarkerWithinTheAngle) {
    InfoPointAt(GetParam().degrees);
    EXPECT_EQ(Shown(), GetParam().shown) << GetParam().degrees << "°";
}

// 25° itself still counts, on either side; 24.9° and 25.5° pin the limit down.
INSTANTIATE_TEST_SUITE_P(Angle, BlickpunktAngleTest,
                         ::testing::Values(Angle{"StraightAhead", 0.0, true}, Angle{"JustInside", 24.9, true},
                                           Angle{"AtTheEdge", 25.0, true}, Angle{"JustOutside", 25.5, false},
                                           Angle{"AtTheEdgeOnTheOtherSide", -25.0, true},
                                           Angle{"Sideways", 90.0, false}, Angle{"Behind", 180.0, false}),
                         test::RowName{});

TEST_F(BlickpunktNearTest, AMarkerOpenedOnceNoLongerShowsItEvenLookedAtDirectly) {
    InfoPunkt& point = InfoPointAt(0.0);
    ASSERT_TRUE(Shown());
    // Hovering for 1.5 s is the dwell that opens the point. The marker still lies dead ahead
    // afterwards, so its having been opened is what hides the dot.
    point.markeTreffer->SetState(meta::InteractableState::Hover);
    RunFor(1.5, kExactFrame);
    ASSERT_TRUE(point.WurdeAusgewaehlt());
    EXPECT_FALSE(Shown());
}

TEST_F(BlickpunktNearTest, FadesOutAndGoesInactiveWhenTheGroupIsHidden) {
    SceneObject& group = engine().CreateObject("InfoGruppe 1");
    InfoPointAt(10.0, &group);
    ASSERT_TRUE(Shown());
    ASSERT_FLOAT_EQ(gazePoint->_material->color().a, 0.9f);
    group.SetActive(false);
    RunFor(0.125, kExactFrame);
    // The fade is linear: half of 0.9 gone after 0.125 s means 0.25 s for all of it. Halfway, the
    // object is still active.
    EXPECT_NEAR(gazePoint->_material->color().a, 0.45f, 1e-5f);
    EXPECT_TRUE(engine().FindObject("Blickpunkt")->activeSelf());
    EXPECT_FALSE(Shown());
}

// 120° is out of range and the marker ahead has been opened, so neither counts; the point at -20°
// alone brings the dot back.
TEST_F(BlickpunktNearTest, AnyNearPointAmongFarOnesIsEnough) {
    InfoPointAt(120.0);
    InfoPunkt& opened = InfoPointAt(0.0);
    opened.markeTreffer->SetState(meta::InteractableState::Hover);
    RunFor(1.5, kExactFrame);
    opened.markeTreffer->SetState(meta::InteractableState::Normal);
    ASSERT_FALSE(Shown());
    InfoPointAt(-20.0);
    EXPECT_TRUE(Shown());
}

TEST_F(BlickpunktNearTest, AMarkerAtTheEyesCountsForNothing) {
    InfoPunkt& point = InfoPointAt(0.0);
    point.transform().SetPosition(kEye + Vec3(0.005f, 0, 0));
    EXPECT_FALSE(Shown());
}

TEST_F(BlickpunktNearTest, FollowsTheTurnOfTheHead) {
    InfoPointAt(60.0);
    ASSERT_FALSE(Shown());
    // Turned 50° to the right, the head has the marker at 60° just 10° off its view direction.
    rig->CenterEyeAnchor()->SetRotation(Quat::Euler(0, 50, 0));
    EXPECT_TRUE(Shown());
}

}  // namespace
}  // namespace obl
