/*
 * Drives one selection button through the engine's frames: a ray state set on its hit surface
 * makes the dwell grow, and a full dwell fires the Gewaehlt event, which the fixture counts. The
 * first fixture builds a complete button with label, ring and hit surface, and its tests vary time
 * scale and freezing. The second builds a button per table row with parts left out and compares
 * the errors logged at creation.
 */
#include "start/ErlebnisSchaltflaeche.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/Engine.h"
#include "engine/LogCapture.h"
#include "engine/SceneObject.h"
#include "tests/support/EngineFixture.h"

namespace obl {
namespace {

using test::kExactFrame;

class ErlebnisSchaltflaecheTest : public test::EngineTest {
protected:
    ErlebnisSchaltflaecheTest() {
        // The batch holds back the components' awakening until the constructor ends. Without it
        // the button would wake at AddComponent, before its label, scene name and parts are
        // assigned.
        Engine::AwakeBatch batch(engine());
        SceneObject& obj = engine().CreateObject("ErlebnisSchule");
        button = &obj.AddComponent<ErlebnisSchaltflaeche>();
        button->beschriftung = "Schule";
        button->szenenName = "Schule";
        hit = &engine().CreateObject("Trefferflaeche", &obj).AddComponent<meta::RayInteractable>();
        ring = &obj.AddComponent<Image>();
        field = &engine().CreateObject("Beschriftung", &obj).AddComponent<Text>();
        // A text different from the button's label, so that the first test can tell that the
        // button overwrote it.
        field->text = "Beschriftung aus der Szene";
        button->zielTreffer = hit;
        button->ringFortschritt = ring;
        button->beschriftungsFeld = field;
        subscription = button->Gewaehlt.Subscribe([this](ErlebnisSchaltflaeche& s) {
            EXPECT_EQ(&s, button);
            ++chosen;
        });
    }

    // Members are constructed before the constructor body runs, so the capture already listens
    // while the button is created.
    LogCapture log;
    ErlebnisSchaltflaeche* button = nullptr;
    meta::RayInteractable* hit = nullptr;
    Image* ring = nullptr;
    Text* field = nullptr;
    int chosen = 0;
    Subscription subscription;
};

TEST_F(ErlebnisSchaltflaecheTest, TakesItsLabelAtCreationAndFiresOnceAfterTheDwell) {
    EXPECT_EQ(field->text, "Schule");
    hit->SetState(meta::InteractableState::Hover);
    // The dwell takes two seconds. Stopping one frame short shows that nothing fires early; the
    // next single frame completes it.
    RunFor(2.0 - kExactFrame, kExactFrame);
    EXPECT_EQ(chosen, 0);
    RunFor(kExactFrame, kExactFrame);
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(ring->fillAmount, 1.0f);
    EXPECT_TRUE(log.Has(LogLevel::Info, "Startauswahl: „Schule“ gewählt per Verweilen — lädt Szene „Schule“."));
    // The ray still rests on the surface, long enough for two more dwells, yet the count stays at
    // one.
    RunFor(5.0, kExactFrame);
    EXPECT_EQ(chosen, 1);
}

TEST_F(ErlebnisSchaltflaecheTest, DwellsInScaledTime) {
    hit->SetState(meta::InteractableState::Hover);
    // With time standing still, five seconds of aiming add nothing to the dwell.
    engine().SetTimeScale(0.0f);
    RunFor(5.0, kExactFrame);
    EXPECT_EQ(button->_verweilt, 0.0f);
    engine().SetTimeScale(0.5f);
    // At half speed the two seconds of dwell need four seconds of real time: 4.0 × 0.5 = 2.0.
    RunFor(4.0 - kExactFrame, kExactFrame);
    EXPECT_EQ(chosen, 0);
    RunFor(kExactFrame, kExactFrame);
    EXPECT_EQ(chosen, 1);
}

TEST_F(ErlebnisSchaltflaecheTest, FrozenItNeitherFillsNorFiresAndKeepsItsLook) {
    button->Erstarre();
    hit->SetState(meta::InteractableState::Hover);
    RunFor(5.0, kExactFrame);
    EXPECT_EQ(chosen, 0);
    EXPECT_EQ(button->_verweilt, 0.0f);
    EXPECT_EQ(field->text, "Schule");
    // Freezing stops the dwell but leaves the hit surface switched on.
    EXPECT_TRUE(hit->gameObject().activeSelf());
}

// One row of the creation check. A null fehler means that no error may be logged; otherwise it is
// the full text of the one expected error.
struct SetupCase {
    const char* name;
    bool withHit;
    const char* szenenName;
    const char* fehler;
};

class ErlebnisSchaltflaecheSetupTest : public test::EngineTest, public ::testing::WithParamInterface<SetupCase> {};

TEST_P(ErlebnisSchaltflaecheSetupTest, ReportsAMissingHitSurfaceOrSceneAtCreation) {
    const SetupCase& row = GetParam();
    LogCapture log;
    {
        // The inner scope ends the batch, and with it the creation, before the log is read below.
        Engine::AwakeBatch batch(engine());
        SceneObject& obj = engine().CreateObject("ErlebnisOefen");
        auto& button = obj.AddComponent<ErlebnisSchaltflaeche>();
        button.beschriftung = "Öfen";
        button.szenenName = row.szenenName;
        if (row.withHit) {
            button.zielTreffer = obj.AddComponent<meta::RayInteractable>();
        }
    }
    if (row.fehler) {
        // Comparing the whole list also fails on a second, unexpected error.
        EXPECT_EQ(log.Messages(LogLevel::Error), std::vector<std::string>{row.fehler});
    } else {
        EXPECT_EQ(log.Count(LogLevel::Error), 0);
    }
}

// A scene name of only blanks and tabs gives the same error as an empty one.
INSTANTIATE_TEST_SUITE_P(
    Fault, ErlebnisSchaltflaecheSetupTest,
    ::testing::Values(SetupCase{"Complete", true, "Oefen", nullptr},
                      SetupCase{"WithoutHitSurface", false, "Oefen",
                                "Schaltfläche „Öfen“ hat keine Trefferfläche und reagiert auf nichts."},
                      SetupCase{"WithoutScene", true, "", "Schaltfläche „Öfen“ hat keine Zielszene."},
                      SetupCase{"OnlyWhitespace", true, " \t ", "Schaltfläche „Öfen“ hat keine Zielszene."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace obl
