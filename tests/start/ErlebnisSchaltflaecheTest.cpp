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
        Engine::AwakeBatch batch(engine());
        SceneObject& obj = engine().CreateObject("ErlebnisSchule");
        knopf = &obj.AddComponent<ErlebnisSchaltflaeche>();
        knopf->beschriftung = "Schule";
        knopf->szenenName = "Schule";
        treffer = &engine().CreateObject("Trefferflaeche", &obj).AddComponent<meta::RayInteractable>();
        ring = &obj.AddComponent<Image>();
        feld = &engine().CreateObject("Beschriftung", &obj).AddComponent<Text>();
        feld->text = "Beschriftung aus der Szene";
        knopf->zielTreffer = treffer;
        knopf->ringFortschritt = ring;
        knopf->beschriftungsFeld = feld;
        subscription = knopf->Gewaehlt.Subscribe([this](ErlebnisSchaltflaeche& s) {
            EXPECT_EQ(&s, knopf);
            ++gewaehlt;
        });
    }

    LogCapture log;
    ErlebnisSchaltflaeche* knopf = nullptr;
    meta::RayInteractable* treffer = nullptr;
    Image* ring = nullptr;
    Text* feld = nullptr;
    int gewaehlt = 0;
    Subscription subscription;
};

TEST_F(ErlebnisSchaltflaecheTest, TakesItsLabelAtCreationAndFiresOnceAfterTheDwell) {
    EXPECT_EQ(feld->text, "Schule");
    treffer->SetState(meta::InteractableState::Hover);
    RunFor(2.0 - kExactFrame, kExactFrame);
    EXPECT_EQ(gewaehlt, 0);
    RunFor(kExactFrame, kExactFrame);
    EXPECT_EQ(gewaehlt, 1);
    EXPECT_EQ(ring->fillAmount, 1.0f);
    EXPECT_TRUE(log.Has(LogLevel::Info, "Startauswahl: „Schule“ gewählt per Verweilen — lädt Szene „Schule“."));
    RunFor(5.0, kExactFrame);
    EXPECT_EQ(gewaehlt, 1);
}

TEST_F(ErlebnisSchaltflaecheTest, DwellsInScaledTime) {
    treffer->SetState(meta::InteractableState::Hover);
    engine().SetTimeScale(0.0f);
    RunFor(5.0, kExactFrame);
    EXPECT_EQ(knopf->_verweilt, 0.0f);
    engine().SetTimeScale(0.5f);
    RunFor(4.0 - kExactFrame, kExactFrame);
    EXPECT_EQ(gewaehlt, 0);
    RunFor(kExactFrame, kExactFrame);
    EXPECT_EQ(gewaehlt, 1);
}

TEST_F(ErlebnisSchaltflaecheTest, FrozenItNeitherFillsNorFiresAndKeepsItsLook) {
    knopf->Erstarre();
    treffer->SetState(meta::InteractableState::Hover);
    RunFor(5.0, kExactFrame);
    EXPECT_EQ(gewaehlt, 0);
    EXPECT_EQ(knopf->_verweilt, 0.0f);
    EXPECT_EQ(feld->text, "Schule");
    EXPECT_TRUE(treffer->gameObject().activeSelf());
}

struct SetupCase {
    const char* name;
    bool withHit;
    const char* szenenName;
    const char* fehler;
};

class ErlebnisSchaltflaecheSetupTest : public test::EngineTest, public ::testing::WithParamInterface<SetupCase> {};

TEST_P(ErlebnisSchaltflaecheSetupTest, ReportsAMissingHitSurfaceOrSceneAtCreation) {
    const SetupCase& fall = GetParam();
    LogCapture log;
    {
        Engine::AwakeBatch batch(engine());
        SceneObject& obj = engine().CreateObject("ErlebnisOefen");
        auto& knopf = obj.AddComponent<ErlebnisSchaltflaeche>();
        knopf.beschriftung = "Öfen";
        knopf.szenenName = fall.szenenName;
        if (fall.withHit) {
            knopf.zielTreffer = obj.AddComponent<meta::RayInteractable>();
        }
    }
    if (fall.fehler) {
        EXPECT_EQ(log.Messages(LogLevel::Error), std::vector<std::string>{fall.fehler});
    } else {
        EXPECT_EQ(log.Count(LogLevel::Error), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fault, ErlebnisSchaltflaecheSetupTest,
    ::testing::Values(SetupCase{"Vollstaendig", true, "Oefen", nullptr},
                      SetupCase{"OhneTreffer", false, "Oefen",
                            "Schaltfläche „Öfen“ hat keine Trefferfläche und reagiert auf nichts."},
                      SetupCase{"OhneSzene", true, "", "Schaltfläche „Öfen“ hat keine Zielszene."},
                      SetupCase{"NurLeerraum", true, " \t ", "Schaltfläche „Öfen“ hat keine Zielszene."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace obl
