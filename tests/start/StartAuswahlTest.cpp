/*
 * Builds a start selection with its buttons and drives it by setting hover states and running
 * frames. In the first frame the selection checks each button's scene against the build list,
 * locks buttons whose scene is missing and shows a message panel if none is left. A completed
 * dwell then loads the scene, or shows a message if the scene cannot be found. Further tests cover
 * where the panel stands relative to the head, and how long the selection waits for head tracking
 * before it is placed. Tests change the setup between Baue and the first Step, because that step
 * runs the check.
 */
#include "start/StartAuswahl.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/Font.h"
#include "engine/Image.h"
#include "engine/LogCapture.h"
#include "engine/SceneObject.h"
#include "engine/Text.h"
#include "interaction/Recenterer.h"
#include "platform/meta/CameraRig.h"
#include "platform/meta/RayInteractable.h"
#include "start/ErlebnisSchaltflaeche.h"
#include "tests/interaction/HeadPlacementFixture.h"
#include "tests/support/EngineFixture.h"

namespace obl {
namespace {

constexpr double kFrame = 1.0 / 64.0;
constexpr const char* kMeldungsName = "Startauswahl_Meldung";
constexpr const char* kKeinErlebnis =
    "Diese Fassung enthält kein Erlebnis.\nDie Szenen fehlen in den Build-Einstellungen.\nBitte eine vollständige "
    "Fassung aufspielen.";

// Pointers to the parts of one button, none of them owned here, so a test can aim at it and read
// its look without searching the scene.
struct Knopf {
    ErlebnisSchaltflaeche* schaltflaeche = nullptr;
    meta::RayInteractable* treffer = nullptr;
    SceneObject* kreis = nullptr;
    Image* ring = nullptr;
    Text* feld = nullptr;
};

// The selection part of the start scene: the root with StartAuswahl, one
// experience button per entry (label, ring and a ray surface of its own),
// and a camera rig; the build holds "Start", "Schule" and "Oefen".
class StartAuswahlTest : public test::EngineTest {
protected:
    // What one button is built from; the scene name may deliberately match nothing in the build.
    struct Eintrag {
        std::string beschriftung;
        std::string szenenName;
    };

    StartAuswahlTest() {
        // The scenes build nothing, so a successful load shows only in the name and build index of
        // the active scene.
        engine().AddSceneToBuild({"Start", "Assets/Scenes/Start.unity", [](Engine&) {}});
        engine().AddSceneToBuild({"Schule", "Assets/Scenes/Schule.unity", [](Engine&) {}});
        engine().AddSceneToBuild({"Oefen", "Assets/Scenes/Oefen.unity", [](Engine&) {}});
    }

    // Runs no frame itself, so a test can still move the head or change the lists before the
    // selection's first frame. Without a head, rig stays null and the selection gets no camera
    // rig.
    void Baue(const std::vector<Eintrag>& eintraege, bool mitKopf = true) {
        // One batch spans the whole setup, because the selection is added before its buttons exist
        // and its list is filled last.
        Engine::AwakeBatch batch(engine());
        if (mitKopf) {
            rig = &engine().CreateObject("CameraRig").AddComponent<meta::CameraRig>();
            kopf = &rig->CreateAnchors();
            // A head at 1.6 m counts as tracked at once, so tests that are not about the wait do
            // not sit through it.
            kopf->SetPositionAndRotation({0.0f, 1.6f, 0.0f}, Quat::Identity());
        }
        SceneObject& wurzel = engine().CreateObject("AuswahlWurzel");
        auswahl = &wurzel.AddComponent<StartAuswahl>();
        auswahl->cameraRig = rig;
        for (const auto& e : eintraege) {
            knoepfe.push_back(BaueKnopf(wurzel, e));
            auswahl->schaltflaechen.emplace_back(knoepfe.back().schaltflaeche);
        }
    }

    Knopf BaueKnopf(SceneObject& wurzel, const Eintrag& e) {
        Knopf k;
        SceneObject& obj = engine().CreateObject("Erlebnis" + e.szenenName, &wurzel);
        k.schaltflaeche = &obj.AddComponent<ErlebnisSchaltflaeche>();
        k.schaltflaeche->beschriftung = e.beschriftung;
        k.schaltflaeche->szenenName = e.szenenName;
        k.treffer = &engine().CreateObject("Trefferflaeche", &obj).AddComponent<meta::RayInteractable>();
        // The ring sits on the circle's object, so switching the circle off hides both and leaves
        // the label visible.
        k.kreis = &engine().CreateObject("Kreis", &obj);
        k.ring = &k.kreis->AddComponent<Image>();
        k.feld = &engine().CreateObject("Beschriftung", &obj).AddComponent<Text>();
        k.schaltflaeche->zielTreffer = k.treffer;
        k.schaltflaeche->kreis = k.kreis;
        k.schaltflaeche->ringFortschritt = k.ring;
        k.schaltflaeche->beschriftungsFeld = k.feld;
        return k;
    }

    // Sets the state directly, without casting a ray. It stays set over the following frames, so
    // one call is enough for a whole dwell.
    void Ziele(const Knopf& k) { k.treffer->SetState(meta::InteractableState::Hover); }
    void Laufen(double sekunden) { RunFor(sekunden, kFrame); }

    /// The message panel's text, or nothing when there is no panel.
    std::optional<std::string> Meldung() {
        SceneObject* tafel = engine().FindObject(kMeldungsName);
        if (!tafel) {
            return std::nullopt;
        }
        Text* text = tafel->GetComponentInChildren<Text>();
        // A panel that has no text component gives nothing as well.
        return text ? std::optional<std::string>(text->text) : std::nullopt;
    }
    int Meldungstafeln() {
        int n = 0;
        for (const auto& root : engine().Roots()) {
            // Looks at root objects only and skips those already marked for destruction, so a
            // panel given up in the current frame is not counted.
            n += root->Name() == kMeldungsName && !root->IsDestroyPending() ? 1 : 0;
        }
        return n;
    }

    LogCapture log;
    meta::CameraRig* rig = nullptr;
    Transform* kopf = nullptr;
    StartAuswahl* auswahl = nullptr;
    std::vector<Knopf> knoepfe;
};

TEST_F(StartAuswahlTest, AButtonWhoseSceneIsMissingIsLockedWithTheReasonAndNoRaySurface) {
    Baue({{"Schule", "Schule"}, {"Öfen", "Oefen_alt"}});
    Step(kFrame);
    // The error names the button's label first and the scene it asks for in brackets.
    EXPECT_TRUE(
        log.Has(LogLevel::Error, "Startauswahl: Diese Szenen fehlen in den Build-Einstellungen: Öfen (Oefen_alt)"));

    const Knopf& gesperrt = knoepfe[1];
    EXPECT_EQ(gesperrt.feld->text, "Öfen\n<size=70%>in dieser Fassung nicht enthalten</size>");
    EXPECT_FLOAT_EQ(gesperrt.feld->color.a, 0.45f);
    EXPECT_FALSE(gesperrt.kreis->activeSelf());
    // The object carrying the surface is switched off, not just the component.
    EXPECT_FALSE(gesperrt.treffer->gameObject().activeSelf());
    // A ray state left on the hidden surface does not count as aim.
    Ziele(gesperrt);
    Laufen(5.0);
    EXPECT_EQ(gesperrt.schaltflaeche->_verweilt, 0.0f);
    EXPECT_EQ(log.Count(LogLevel::Info, "gewählt per Verweilen"), 0);

    // The other button is untouched and can still be chosen.
    EXPECT_EQ(knoepfe[0].feld->text, "Schule");
    EXPECT_EQ(Meldung(), std::nullopt);
    Ziele(knoepfe[0]);
    // Two seconds complete the dwell, and the scene is active by the end of the same run.
    Laufen(2.0);
    EXPECT_EQ(engine().ActiveScene().name, "Schule");
}

TEST_F(StartAuswahlTest, WithNoExperienceInTheBuildTheMessagePanelSaysSo) {
    Baue({{"Schule", "Schule_alt"}, {"Öfen", "Oefen_alt"}, {"Leer", ""}});
    Step(kFrame);
    // All missing scenes go into one error, in the order of the button list.
    EXPECT_TRUE(log.Has(LogLevel::Error,
                        "Startauswahl: Diese Szenen fehlen in den Build-Einstellungen: Schule (Schule_alt), Öfen "
                        "(Oefen_alt), Leer ()"));
    EXPECT_TRUE(log.Has(LogLevel::Error, std::string("Startauswahl: ") + kKeinErlebnis));
    EXPECT_EQ(Meldung(), kKeinErlebnis);
}

TEST_F(StartAuswahlTest, EmptyEntriesAndAnEmptyListCountAsNoButtons) {
    Baue({});
    // A null entry is skipped: it is neither named as a missing scene nor counted as a button, so
    // the list is as good as empty.
    auswahl->schaltflaechen.emplace_back(nullptr);
    Step(kFrame);
    EXPECT_EQ(log.Count(LogLevel::Error, "Diese Szenen fehlen"), 0);
    EXPECT_EQ(Meldung(), kKeinErlebnis);
}

TEST_F(StartAuswahlTest, TwoButtonsCompletingInTheSameFrameLoadOnlyTheFirstScene) {
    // The dwell counts scaled time, so a time scale of zero carried over from before would keep
    // the buttons from ever filling. The selection therefore puts it back to 1.
    engine().SetTimeScale(0.0f);
    Baue({{"Schule", "Schule"}, {"Öfen", "Oefen"}});
    Step(kFrame);
    EXPECT_EQ(engine().timeScale(), 1.0f);
    // Both buttons start in the same frame and would complete together in the 128th. The first in
    // the list wins, and its choice keeps the second from being logged or loaded.
    Ziele(knoepfe[0]);
    Ziele(knoepfe[1]);
    Laufen(2.0);
    EXPECT_EQ(engine().ActiveScene().name, "Schule");
    EXPECT_EQ(log.Count(LogLevel::Info, "gewählt per Verweilen"), 1);
    EXPECT_TRUE(log.Has(LogLevel::Info, "Startauswahl: „Schule“ gewählt per Verweilen — lädt Szene „Schule“."));
}

TEST_F(StartAuswahlTest, ASceneNameInAnotherCaseLoadsTheMatchingBuildScene) {
    Baue({{"Öfen", "OEFEN"}});
    Step(kFrame);
    // This first count covers the check against the build list, the one after the dwell covers the
    // load; both have to ignore case.
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    Ziele(knoepfe[0]);
    Laufen(2.0);
    // The active scene carries the spelling of the build list, not that of the button.
    EXPECT_EQ(engine().ActiveScene().name, "Oefen");
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(StartAuswahlTest, ASceneGoneBetweenCheckAndChoiceLeavesTheSelectionFrozenWithAMessage) {
    Baue({{"Schule", "Schule"}, {"Öfen", "Oefen"}});
    Step(kFrame);
    // The check in the first frame has already accepted the button, so the missing name is met
    // only when the choice is carried out.
    knoepfe[0].schaltflaeche->szenenName = "Schule_weg";
    Ziele(knoepfe[0]);
    Laufen(2.0);
    const std::string text = "Das Erlebnis „Schule“\nist in dieser Fassung nicht enthalten.\n(Szene „Schule_weg“)";
    EXPECT_EQ(Meldung(), text);
    EXPECT_TRUE(log.Has(LogLevel::Error, "Startauswahl: " + text));
    // No build index means the active scene did not come from the build list, so nothing was
    // loaded.
    EXPECT_EQ(engine().ActiveScene().buildIndex, std::nullopt);
    // The loading flag is not taken back after the failure. That keeps the other button frozen, as
    // the five seconds of aim below show.
    EXPECT_TRUE(auswahl->_laedt);

    Ziele(knoepfe[1]);
    Laufen(5.0);
    EXPECT_EQ(knoepfe[1].schaltflaeche->_verweilt, 0.0f);
    EXPECT_EQ(engine().ActiveScene().buildIndex, std::nullopt);
}

TEST_F(StartAuswahlTest, ASecondMessageReplacesTheTextOnTheSamePanel) {
    Baue({{"Schule", "Schule_alt"}});
    Step(kFrame);
    ASSERT_EQ(Meldung(), kKeinErlebnis);
    ErlebnisSchaltflaeche& s = *knoepfe[0].schaltflaeche;
    // The button was locked in the first frame and cannot be dwelt on, so its event is fired by
    // hand to bring up a second message.
    s.Gewaehlt.Invoke(s);
    Step(kFrame);
    EXPECT_EQ(Meldungstafeln(), 1);
    EXPECT_EQ(Meldung(), "Das Erlebnis „Schule“\nist in dieser Fassung nicht enthalten.\n(Szene „Schule_alt“)");
}

TEST_F(StartAuswahlTest, APanelThatCannotBeBuiltLeavesTheMessageInTheLogAndTheNextMessageTriesAgain) {
    Baue({{"Schule", "Schule_alt"}});
    {
        // With both built-in fonts gone the panel has nothing to write with. They return at the
        // closing brace, before the second message.
        Font::ScopedUnavailable ohneNeue{std::string(Font::kLegacyRuntime)};
        Font::ScopedUnavailable ohneAlte{std::string(Font::kArial)};
        Step(kFrame);
        EXPECT_TRUE(log.Has(LogLevel::Error,
                            "Meldungstafel konnte nicht aufgebaut werden: keine eingebaute Schrift verfügbar"));
        EXPECT_TRUE(log.Has(LogLevel::Error, std::string("Startauswahl: ") + kKeinErlebnis));
        // After one more frame without fonts there must still be no half-built panel among the
        // roots.
        Step(kFrame);
        EXPECT_EQ(Meldungstafeln(), 0);
    }
    ErlebnisSchaltflaeche& s = *knoepfe[0].schaltflaeche;
    s.Gewaehlt.Invoke(s);
    // No frame has run since the event, so the panel is built while the event is being handled.
    EXPECT_EQ(Meldungstafeln(), 1);
    EXPECT_EQ(Meldung(), "Das Erlebnis „Schule“\nist in dieser Fassung nicht enthalten.\n(Szene „Schule_alt“)");
}

TEST_F(StartAuswahlTest, ThePanelStandsBeforeTheHeadTurnedByItsHeadingAndFollowsIt) {
    Baue({{"Schule", "Schule_alt"}});
    // Looking to the right (+x) and 30° down.
    kopf->SetPositionAndRotation({1.0f, 1.6f, 0.0f}, Quat::Euler(30.0f, 90.0f, 0.0f));
    Step(kFrame);
    Transform& tafel = engine().FindObject(kMeldungsName)->transform();
    // Heading 90° points along +x, and the panel stands 1.4 m ahead and 0.05 m below the head: x =
    // 1.0 + 1.4 = 2.4, y = 1.6 - 0.05 = 1.55. The pitch is ignored; if it counted, the 30° would
    // bring the panel nearer and lower.
    test::ExpectNear(tafel.position(), {2.4f, 1.55f, 0.0f}, "panel position");
    test::ExpectNear(tafel.forward(), {1.0f, 0.0f, 0.0f}, "panel forward");
    EXPECT_FLOAT_EQ(tafel.localScale.x, 0.001f);

    kopf->SetPositionAndRotation({0.0f, 1.7f, 0.0f}, Quat::Identity());
    Step(kFrame);
    // The reference taken earlier is still used, so it is the same panel that moved: straight
    // ahead is +z again, and 1.7 - 0.05 = 1.65.
    test::ExpectNear(tafel.position(), {0.0f, 1.65f, 1.4f}, "panel position after the head moved");
}

TEST_F(StartAuswahlTest, WithoutAHeadThePanelStandsAtAFixedPlaceFacingWorldForward) {
    Baue({{"Schule", "Schule_alt"}}, false);
    Step(kFrame);
    Transform& tafel = engine().FindObject(kMeldungsName)->transform();
    // With no head to measure from, the place is given in world coordinates.
    test::ExpectNear(tafel.position(), {0.0f, 1.5f, 2.0f}, "panel position");
    test::ExpectNear(tafel.forward(), {0.0f, 0.0f, 1.0f}, "panel forward");
}

// One course of head tracking, and the moment at which the selection has to stop waiting for it.
struct Ausrichtung {
    const char* name;
    Vec3 kopfAmAnfang;
    /// When the head leaves the tracking origin (seconds; negative: never).
    double kopfKommtNach;
    /// When the selection is placed (seconds of real time).
    double platziert;
};

class StartAuswahlAusrichtungTest : public StartAuswahlTest, public ::testing::WithParamInterface<Ausrichtung> {};

TEST_P(StartAuswahlAusrichtungTest, PlacesTheSelectionOnceTheHeadIsTrackedOrAfterTwoSeconds) {
    const Ausrichtung& fall = GetParam();
    Baue({{"Schule", "Schule"}});
    // Replaces the tracked head from Baue before the first frame has run.
    kopf->SetPositionAndRotation(fall.kopfAmAnfang, Quat::Identity());
    // Without a recenterer the end of the wait shows as its warning.
    const std::string warnung =
        "Startauswahl: Kein Recenterer zugewiesen — die Auswahl bleibt, wo die Szene sie hinstellt.";
    std::optional<double> platziert;
    // The condition both drives and observes: it moves the head when its time has come and notes
    // when the warning appears. Setting the same pose again in later frames changes nothing. It
    // also gives up after five seconds, so a warning that never comes fails at the check of
    // platziert below.
    const bool fertig = RunUntil(
        [&] {
            if (fall.kopfKommtNach >= 0.0 && clock().Now() >= fall.kopfKommtNach) {
                kopf->SetPositionAndRotation({0.0f, 1.6f, 0.0f}, Quat::Identity());
            }
            if (!platziert && log.Has(LogLevel::Warning, warnung)) {
                platziert = clock().Now();
            }
            return platziert.has_value() || clock().Now() > 5.0;
        },
        100000, kFrame);
    ASSERT_TRUE(fertig);
    ASSERT_TRUE(platziert.has_value());
    // The warning is only noticed between frames, so the time may be off by a frame; one and a
    // half frames is about 0.023 s.
    EXPECT_NEAR(*platziert, fall.platziert, 1.5 * kFrame);
    EXPECT_EQ(log.Count(LogLevel::Warning, "Kein Recenterer"), 1);
}

// A head at the origin counts as not tracked yet, and 0.09 m away from it is still too close. Such
// a head is waited for until two seconds are over; one that leaves the origin after half a second
// ends the wait right then.
INSTANTIATE_TEST_SUITE_P(Kopf, StartAuswahlAusrichtungTest,
                         ::testing::Values(Ausrichtung{"Getrackt", {0.0f, 1.6f, 0.0f}, -1.0, kFrame},
                                           Ausrichtung{"ImUrsprung", {0.0f, 0.0f, 0.0f}, -1.0, 2.0},
                                           Ausrichtung{"KnappAmUrsprung", {0.0f, 0.09f, 0.0f}, -1.0, 2.0},
                                           Ausrichtung{"KommtNachEinerHalbenSekunde", {0.0f, 0.0f, 0.0f}, 0.5, 0.5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartAuswahlTest, AtTheEndOfTheWaitTheRecentererPlacesTheContent) {
    Baue({{"Schule", "Schule"}});
    // Leaves the head at the origin, so the selection waits the full two seconds.
    kopf->SetPositionAndRotation({0.0f, 0.0f, 0.0f}, Quat::Identity());
    SceneObject& inhalt = engine().CreateObject("Inhalt");
    auto& recenterer = engine().CreateObject("Recenterer").AddComponent<Recenterer>();
    recenterer.globalParent = inhalt.transform();
    recenterer.cameraRig = rig;
    auswahl->recenterer = recenterer;
    Laufen(1.0);
    // Moved by hand in the middle of the wait: if the content is still here at 1.5 s, nothing has
    // placed it in between.
    inhalt.transform().SetPosition({5.0f, 5.0f, 5.0f});
    Laufen(0.5);
    test::ExpectNear(inhalt.transform().position(), {5.0f, 5.0f, 5.0f}, "before the end of the wait");
    // Makes two seconds in all, plus two frames of slack for the end of the wait.
    Laufen(0.5 + 2 * kFrame);
    // The head is at height 0, so the content ends up 0.7 m below it.
    test::ExpectNear(inhalt.transform().position(), {0.0f, -0.7f, 0.0f}, "after the wait");
    EXPECT_EQ(log.Count(LogLevel::Warning), 0);
}

}  // namespace
}  // namespace obl
