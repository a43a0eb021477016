/*
 * Runs a single dwell button in the test engine and checks when it fires. A test sets the hover
 * state of the button's hit surface, lets frames pass and reads the count that a subscription to
 * the button's event keeps. The parameterized suite at the end builds the button with parts of its
 * setup left out and compares the errors logged at creation.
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

// A power of two, so sums of frames carry no rounding error: 2.0 - kFrame is exactly 127 frames,
// and the 128th completes a dwell of two seconds.
constexpr double kFrame = 1.0 / 64.0;

class ErlebnisSchaltflaecheTest : public test::EngineTest {
protected:
    ErlebnisSchaltflaecheTest() {
        // The batch stays open until the constructor returns, so the button is created with its
        // label, scene and parts already assigned.
        Engine::AwakeBatch batch(engine());
        SceneObject& obj = engine().CreateObject("ErlebnisSchule");
        knopf = &obj.AddComponent<ErlebnisSchaltflaeche>();
        knopf->beschriftung = "Schule";
        knopf->szenenName = "Schule";
        treffer = &engine().CreateObject("Trefferflaeche", &obj).AddComponent<meta::RayInteractable>();
        ring = &obj.AddComponent<Image>();
        feld = &engine().CreateObject("Beschriftung", &obj).AddComponent<Text>();
        // Differs from the button's label, so a test can tell whether the label replaced it.
        feld->text = "Beschriftung aus der Szene";
        knopf->zielTreffer = treffer;
        knopf->ringFortschritt = ring;
        knopf->beschriftungsFeld = feld;
        abo = knopf->Gewaehlt.Subscribe([this](ErlebnisSchaltflaeche& s) {
            EXPECT_EQ(&s, knopf);
            ++gewaehlt;
        });
    }

    void Laufen(double sekunden) { RunFor(sekunden, kFrame); }

    LogCapture log;
    ErlebnisSchaltflaeche* knopf = nullptr;
    meta::RayInteractable* treffer = nullptr;
    Image* ring = nullptr;
    Text* feld = nullptr;
    int gewaehlt = 0;
    // Declared last and therefore destroyed first, before the counter that its handler changes.
    Subscription abo;
};

TEST_F(ErlebnisSchaltflaecheTest, TakesItsLabelAtCreationAndFiresOnceAfterTheDwell) {
    EXPECT_EQ(feld->text, "Schule");
    treffer->SetState(meta::InteractableState::Hover);
    Laufen(2.0 - kFrame);
    EXPECT_EQ(gewaehlt, 0);
    Laufen(kFrame);
    EXPECT_EQ(gewaehlt, 1);
    EXPECT_EQ(ring->fillAmount, 1.0f);
    EXPECT_TRUE(log.Has(LogLevel::Info, "Startauswahl: „Schule“ gewählt per Verweilen — lädt Szene „Schule“."));
    // The aim is still on the button; a completed dwell must not start over.
    Laufen(5.0);
    EXPECT_EQ(gewaehlt, 1);
}

TEST_F(ErlebnisSchaltflaecheTest, DwellsInScaledTime) {
    treffer->SetState(meta::InteractableState::Hover);
    engine().SetTimeScale(0.0f);
    Laufen(5.0);
    EXPECT_EQ(knopf->_verweilt, 0.0f);
    // At half speed each frame adds 1/128 s, so the two seconds of dwell take four seconds of
    // running: 255 frames give 1.992 s, the 256th gives 2.0 s.
    engine().SetTimeScale(0.5f);
    Laufen(4.0 - kFrame);
    EXPECT_EQ(gewaehlt, 0);
    Laufen(kFrame);
    EXPECT_EQ(gewaehlt, 1);
}

TEST_F(ErlebnisSchaltflaecheTest, FrozenItNeitherFillsNorFiresAndKeepsItsLook) {
    knopf->Erstarre();
    treffer->SetState(meta::InteractableState::Hover);
    Laufen(5.0);
    EXPECT_EQ(gewaehlt, 0);
    EXPECT_EQ(knopf->_verweilt, 0.0f);
    EXPECT_EQ(feld->text, "Schule");
    // Freezing leaves the hit surface switched on; only the dwell stops.
    EXPECT_TRUE(treffer->gameObject().activeSelf());
}

struct Einrichtung {
    const char* name;
    bool mitTreffer;
    const char* szenenName;
    // The one error expected, or null when the setup is complete.
    const char* fehler;
};

class ErlebnisSchaltflaecheEinrichtungTest : public test::EngineTest,
                                             public ::testing::WithParamInterface<Einrichtung> {};

TEST_P(ErlebnisSchaltflaecheEinrichtungTest, ReportsAMissingHitSurfaceOrSceneAtCreation) {
    const Einrichtung& fall = GetParam();
    LogCapture log;
    {
        Engine::AwakeBatch batch(engine());
        SceneObject& obj = engine().CreateObject("ErlebnisOefen");
        auto& knopf = obj.AddComponent<ErlebnisSchaltflaeche>();
        knopf.beschriftung = "Öfen";
        knopf.szenenName = fall.szenenName;
        if (fall.mitTreffer) {
            knopf.zielTreffer = obj.AddComponent<meta::RayInteractable>();
        }
    }
    if (fall.fehler) {
        // Comparing the whole list also rules out a second error beside the expected one.
        EXPECT_EQ(log.Messages(LogLevel::Error), std::vector<std::string>{fall.fehler});
    } else {
        EXPECT_EQ(log.Count(LogLevel::Error), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fehler, ErlebnisSchaltflaecheEinrichtungTest,
    ::testing::Values(Einrichtung{"Vollstaendig", true, "Oefen", nullptr},
                      Einrichtung{"OhneTreffer", false, "Oefen",
                                  "Schaltfläche „Öfen“ hat keine Trefferfläche und reagiert auf nichts."},
                      Einrichtung{"OhneSzene", true, "", "Schaltfläche „Öfen“ hat keine Zielszene."},
                      Einrichtung{"NurLeerraum", true, " \t ", "Schaltfläche „Öfen“ hat keine Zielszene."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace obl
