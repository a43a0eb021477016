/*
 * Checks the dwell logic of Verweilziel in two halves. IstAnvisiert is asked whether an object is
 * aimed at, through a ray component, a hover component or both, with null standing for a surface
 * the object lacks. Step is fed plain numbers: it moves the caller's dwell time up while aimed and
 * down otherwise, and returns the fill and whether the duration was reached. The aim tests need an
 * engine object, the Step tests none.
 */
#include "interaction/Verweilziel.h"

#include <gtest/gtest.h>

#include <limits>

#include "engine/SceneObject.h"
#include "platform/meta/RayInteractable.h"
#include "platform/xr/HoverTarget.h"
#include "tests/support/EngineFixture.h"

namespace obl {
namespace {

using meta::InteractableState;

class IstAnvisiertTest : public test::EngineTest {
protected:
    // Members are initialised in this order, so the object has to stand above the two components
    // added to it.
    SceneObject& targetObject = engine().CreateObject("Ziel");
    meta::RayInteractable& meta = targetObject.AddComponent<meta::RayInteractable>();
    xr::HoverTarget& xri = targetObject.AddComponent<xr::HoverTarget>();
};

TEST_F(IstAnvisiertTest, EveryRayStateButNormalAims) {
    struct Case {
        InteractableState state;
        bool aimed;
    };
    for (const Case c : {Case{InteractableState::Normal, false}, Case{InteractableState::Hover, true},
                         Case{InteractableState::Select, true}, Case{InteractableState::Disabled, true}}) {
        meta.SetState(c.state);
        EXPECT_EQ(Verweilziel::IstAnvisiert(&meta, nullptr), c.aimed) << meta::ToString(c.state);
    }
}

TEST_F(IstAnvisiertTest, DisabledOrInactiveRayTargetNeverAims) {
    meta.SetState(InteractableState::Select);
    meta.SetEnabled(false);
    EXPECT_FALSE(Verweilziel::IstAnvisiert(&meta, nullptr));
    meta.SetEnabled(true);
    // The component is enabled again first, so the inactive object is the one thing left that can
    // deny the aim.
    targetObject.SetActive(false);
    EXPECT_FALSE(Verweilziel::IstAnvisiert(&meta, nullptr));
}

TEST_F(IstAnvisiertTest, HoverTargetAimsWhileAPointerHovers) {
    EXPECT_FALSE(Verweilziel::IstAnvisiert(nullptr, &xri));
    xri.BeginHover(1);
    xri.BeginHover(2);
    xri.EndHover(1);
    // Pointer 2 is still there after pointer 1 left, so the aim holds until the last one goes.
    EXPECT_TRUE(Verweilziel::IstAnvisiert(nullptr, &xri));
    xri.EndHover(2);
    EXPECT_FALSE(Verweilziel::IstAnvisiert(nullptr, &xri));
}

TEST_F(IstAnvisiertTest, DisabledHoverTargetNeverAims) {
    xri.BeginHover(1);
    xri.SetEnabled(false);
    EXPECT_FALSE(Verweilziel::IstAnvisiert(nullptr, &xri));
}

TEST_F(IstAnvisiertTest, EitherStackSufficesAndNeitherSurfaceNeverAims) {
    EXPECT_FALSE(Verweilziel::IstAnvisiert(&meta, &xri));
    xri.BeginHover(7);
    EXPECT_TRUE(Verweilziel::IstAnvisiert(&meta, &xri));  // through the framework only
    xri.EndHover(7);
    meta.SetState(InteractableState::Hover);
    EXPECT_TRUE(Verweilziel::IstAnvisiert(&meta, &xri));  // through the SDK only
    EXPECT_FALSE(Verweilziel::IstAnvisiert(nullptr, nullptr));
}

TEST(VerweilzielStepTest, FillsDrainsAtTwiceTheSpeedAndClamps) {
    struct Case {
        const char* name;
        float start;
        bool aimed;
        float dt;
        float expected;
    };
    // With a duration of 2, 1.5 drains by 2 × 0.5 to 0.5, 0.25 would reach -0.75 and stops at 0,
    // and 1.75 + 1 stops at 2.
    for (const Case c :
         {Case{"fills", 0.5f, true, 0.25f, 0.75f}, Case{"drains twice as fast", 1.5f, false, 0.5f, 0.5f},
          Case{"never below 0", 0.25f, false, 0.5f, 0.0f}, Case{"never above duration", 1.75f, true, 1.0f, 2.0f}}) {
        float verweilt = c.start;
        Verweilziel::Step(verweilt, 2.0f, c.aimed, c.dt);
        EXPECT_FLOAT_EQ(verweilt, c.expected) << c.name;
    }
}

TEST(VerweilzielStepTest, ReportsFillAndFiresAtTheDuration) {
    // 1.5 of 2.0 gives a fill of 0.75; the second step reaches 2.0 exactly, which already fires.
    float verweilt = 1.0f;
    auto r = Verweilziel::Step(verweilt, 2.0f, true, 0.5f);
    EXPECT_FLOAT_EQ(r.fill, 0.75f);
    EXPECT_FALSE(r.triggered);
    r = Verweilziel::Step(verweilt, 2.0f, true, 0.5f);
    EXPECT_FLOAT_EQ(r.fill, 1.0f);
    EXPECT_TRUE(r.triggered);
}

TEST(VerweilzielStepTest, NonPositiveDurationIsInert) {
    // NaN fails every ordered comparison, so a plain test for a duration <= 0 would let it
    // through.
    for (const float dauer : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        float verweilt = 0.0f;
        for (int i = 0; i < 10; ++i) {
            const auto r = Verweilziel::Step(verweilt, dauer, true, 0.5f);
            EXPECT_FALSE(r.triggered) << dauer;
            EXPECT_EQ(r.fill, 0.0f) << dauer;
        }
        EXPECT_EQ(verweilt, 0.0f) << dauer;
    }
}

}  // namespace
}  // namespace obl
