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

constexpr double kFrame = 1.0 / 64.0;
const Vec3 kAuge{0, 1.6f, 0};

class BlickpunktNaeheTest : public test::HeadPlacementTest {
protected:
    BlickpunktNaeheTest() {
        rig = &AddRig(kAuge);
        geber = &engine().CreateObject("Blickpunktgeber").AddComponent<Blickpunkt>();
        geber->cameraRig = rig;
        geber->nurNahZielen = true;
    }

    /// An info point whose marker lies 3 m from the eyes, `grad` degrees to
    /// the right of straight ahead.
    InfoPunkt& Punkt(double grad, SceneObject* gruppe = nullptr) {
        SceneObject& objekt = engine().CreateObject("InfoPunkt", gruppe);
        const double rad = grad * 3.14159265358979323846 / 180.0;
        objekt.transform().SetPosition(
            kAuge + Vec3(static_cast<float>(3.0 * std::sin(rad)), 0.0f, static_cast<float>(3.0 * std::cos(rad))));
        auto& marke = objekt.AddComponent<meta::RayInteractable>();
        auto& punkt = objekt.AddComponent<InfoPunkt>();
        punkt.markeTreffer = marke;
        return punkt;
    }

    bool Gezeigt() {
        RunFor(0.5, kFrame);
        const SceneObject* dot = engine().FindObject("Blickpunkt");
        return dot && dot->activeSelf() && geber->_material->color().a > 0.0f;
    }

    meta::CameraRig* rig = nullptr;
    Blickpunkt* geber = nullptr;
};

struct Winkel {
    const char* name;
    double grad;
    bool gezeigt;
};

void PrintTo(const Winkel& w, std::ostream* os) { *os << w.grad << "°"; }

class BlickpunktWinkelTest : public BlickpunktNaeheTest, public ::testing::WithParamInterface<Winkel> {};

TEST_P(BlickpunktWinkelTest, ShowsForAMarkerWithinTheAngle) {
    Punkt(GetParam().grad);
    EXPECT_EQ(Gezeigt(), GetParam().gezeigt) << GetParam().grad << "°";
}

INSTANTIATE_TEST_SUITE_P(Winkel, BlickpunktWinkelTest,
                         ::testing::Values(Winkel{"StraightAhead", 0.0, true}, Winkel{"JustInside", 24.9, true},
                                           Winkel{"AtTheEdge", 25.0, true}, Winkel{"JustOutside", 25.5, false},
                                           Winkel{"AtTheEdgeOnTheOtherSide", -25.0, true},
                                           Winkel{"Sideways", 90.0, false}, Winkel{"Behind", 180.0, false}),
                         test::RowName{});

TEST_F(BlickpunktNaeheTest, AMarkerOpenedOnceNoLongerShowsItEvenLookedAtDirectly) {
    InfoPunkt& punkt = Punkt(0.0);
    ASSERT_TRUE(Gezeigt());
    punkt.markeTreffer->SetState(meta::InteractableState::Hover);
    RunFor(1.5, kFrame);
    ASSERT_TRUE(punkt.WurdeAusgewaehlt());
    EXPECT_FALSE(Gezeigt());
}

TEST_F(BlickpunktNaeheTest, FadesOutAndGoesInactiveWhenTheGroupIsHidden) {
    SceneObject& gruppe = engine().CreateObject("InfoGruppe 1");
    Punkt(10.0, &gruppe);
    ASSERT_TRUE(Gezeigt());
    ASSERT_FLOAT_EQ(geber->_material->color().a, 0.9f);
    gruppe.SetActive(false);
    RunFor(0.125, kFrame);
    EXPECT_NEAR(geber->_material->color().a, 0.45f, 1e-5f);
    EXPECT_TRUE(engine().FindObject("Blickpunkt")->activeSelf());
    EXPECT_FALSE(Gezeigt());
}

TEST_F(BlickpunktNaeheTest, AnyNearPointAmongFarOnesIsEnough) {
    Punkt(120.0);
    InfoPunkt& geoeffnet = Punkt(0.0);
    geoeffnet.markeTreffer->SetState(meta::InteractableState::Hover);
    RunFor(1.5, kFrame);
    geoeffnet.markeTreffer->SetState(meta::InteractableState::Normal);
    ASSERT_FALSE(Gezeigt());
    Punkt(-20.0);
    EXPECT_TRUE(Gezeigt());
}

TEST_F(BlickpunktNaeheTest, AMarkerAtTheEyesCountsForNothing) {
    InfoPunkt& punkt = Punkt(0.0);
    punkt.transform().SetPosition(kAuge + Vec3(0.005f, 0, 0));
    EXPECT_FALSE(Gezeigt());
}

TEST_F(BlickpunktNaeheTest, FollowsTheTurnOfTheHead) {
    Punkt(60.0);
    ASSERT_FALSE(Gezeigt());
    rig->CenterEyeAnchor()->SetRotation(Quat::Euler(0, 50, 0));
    EXPECT_TRUE(Gezeigt());
}

}  // namespace
}  // namespace obl
