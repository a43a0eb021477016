/*
 * Runs the experience selection of the start scene frame by frame: which buttons stay usable,
 * which scene a completed dwell loads, what the message panel says and where it stands, and when
 * the selection is placed. A test calls Build, may change the parts, and then steps a frame, in
 * which the selection checks its buttons against the build's scene list. After that it aims at a
 * button, or invokes its event directly, and reads the outcome from the active scene, the log and
 * the panel. The parameterized fixture at the end reuses the same scene to time the wait for head
 * tracking.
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

using test::kExactFrame;
// The panel is found by this object name, both for its text and when panels are counted.
constexpr const char* kMessageName = "Startauswahl_Meldung";
// Shown when no button leads to a scene in the build. The log carries the same text after the
// prefix "Startauswahl: ".
constexpr const char* kNoExperience =
    "Diese Fassung enthält kein Erlebnis.\nDie Szenen fehlen in den Build-Einstellungen.\nBitte eine vollständige "
    "Fassung aufspielen.";

// Plain pointers to the parts of one button, which belong to engine objects, so copies of this
// struct refer to the same button.
struct ButtonParts {
    ErlebnisSchaltflaeche* schaltflaeche = nullptr;
    meta::RayInteractable* hit = nullptr;
    SceneObject* kreis = nullptr;
    Image* ring = nullptr;
    Text* field = nullptr;
};

// The selection part of the start scene: the root with StartAuswahl, one
// experience button per entry (label, ring and a ray surface of its own),
// and a camera rig; the build holds "Start", "Schule" and "Oefen".
class StartAuswahlTest : public test::EngineTest {
protected:
    struct Entry {
        std::string beschriftung;
        std::string szenenName;
    };

    StartAuswahlTest() {
        // The scene loaders are empty: a load shows only as a change of the active scene.
        engine().AddSceneToBuild({"Start", "Assets/Scenes/Start.unity", [](Engine&) {}});
        engine().AddSceneToBuild({"Schule", "Assets/Scenes/Schule.unity", [](Engine&) {}});
        engine().AddSceneToBuild({"Oefen", "Assets/Scenes/Oefen.unity", [](Engine&) {}});
    }

    // Without a head, rig and kopf stay null and the selection gets a null camera rig, so such a
    // test must not touch kopf.
    void Build(const std::vector<Entry>& manifestEntries, bool withHead = true) {
        // Everything wakes together when this function returns, after the button list and all
        // references are filled in.
        Engine::AwakeBatch batch(engine());
        if (withHead) {
            rig = &engine().CreateObject("CameraRig").AddComponent<meta::CameraRig>();
            kopf = &rig->CreateAnchors();
            // The head starts well above the tracking origin, so by default it counts as tracked
            // and the selection does not wait.
            kopf->SetPositionAndRotation({0.0f, 1.6f, 0.0f}, Quat::Identity());
        }
        SceneObject& rootObject = engine().CreateObject("AuswahlWurzel");
        auswahl = &rootObject.AddComponent<StartAuswahl>();
        auswahl->cameraRig = rig;
        for (const auto& e : manifestEntries) {
            buttons.push_back(BuildButton(rootObject, e));
            // The order of the list matters: when two buttons complete in the same frame, the
            // earlier one wins.
            auswahl->schaltflaechen.emplace_back(buttons.back().schaltflaeche);
        }
    }

    ButtonParts BuildButton(SceneObject& rootObject, const Entry& e) {
        ButtonParts k;
        SceneObject& obj = engine().CreateObject("Erlebnis" + e.szenenName, &rootObject);
        k.schaltflaeche = &obj.AddComponent<ErlebnisSchaltflaeche>();
        k.schaltflaeche->beschriftung = e.beschriftung;
        k.schaltflaeche->szenenName = e.szenenName;
        k.hit = &engine().CreateObject("Trefferflaeche", &obj).AddComponent<meta::RayInteractable>();
        k.kreis = &engine().CreateObject("Kreis", &obj);
        // The ring sits on the circle object, so switching the circle off hides the ring too.
        k.ring = &k.kreis->AddComponent<Image>();
        k.field = &engine().CreateObject("Beschriftung", &obj).AddComponent<Text>();
        k.schaltflaeche->zielTreffer = k.hit;
        k.schaltflaeche->kreis = k.kreis;
        k.schaltflaeche->ringFortschritt = k.ring;
        k.schaltflaeche->beschriftungsFeld = k.field;
        return k;
    }

    void AimAt(const ButtonParts& k) { k.hit->SetState(meta::InteractableState::Hover); }

    /// The message panel's text, or nothing when there is no panel.
    std::optional<std::string> MessageText() {
        SceneObject* tafel = engine().FindObject(kMessageName);
        // Keeps "no panel" apart from a panel with an empty text; a panel without a text component
        // also gives nothing.
        if (!tafel) {
            return std::nullopt;
        }
        Text* text = tafel->GetComponentInChildren<Text>();
        return text ? std::optional<std::string>(text->text) : std::nullopt;
    }
    int MessagePanels() {
        int n = 0;
        for (const auto& root : engine().Roots()) {
            // Only root objects count, and a panel already marked for destruction may still be
            // among them until it is removed, so it is left out.
            n += root->Name() == kMessageName && !root->IsDestroyPending() ? 1 : 0;
        }
        return n;
    }

    LogCapture log;
    meta::CameraRig* rig = nullptr;
    Transform* kopf = nullptr;
    StartAuswahl* auswahl = nullptr;
    std::vector<ButtonParts> buttons;
};

TEST_F(StartAuswahlTest, AButtonWhoseSceneIsMissingIsLockedWithTheReasonAndNoRaySurface) {
    Build({{"Schule", "Schule"}, {"Öfen", "Oefen_alt"}});
    // One frame is enough for the check against the build list. "Oefen_alt" is not in it, so the
    // second button is locked and the first stays usable.
    Step(kExactFrame);
    EXPECT_TRUE(
        log.Has(LogLevel::Error, "Startauswahl: Diese Szenen fehlen in den Build-Einstellungen: Öfen (Oefen_alt)"));

    const ButtonParts& locked = buttons[1];
    EXPECT_EQ(locked.field->text, "Öfen\n<size=70%>in dieser Fassung nicht enthalten</size>");
    EXPECT_FLOAT_EQ(locked.field->color.a, 0.45f);
    EXPECT_FALSE(locked.kreis->activeSelf());
    EXPECT_FALSE(locked.hit->gameObject().activeSelf());
    // A ray state left on the hidden surface does not count as aim.
    AimAt(locked);
    // Five seconds is more than twice the dwell, so a button that still took aim would have fired
    // by now.
    RunFor(5.0, kExactFrame);
    EXPECT_EQ(locked.schaltflaeche->_verweilt, 0.0f);
    EXPECT_EQ(log.Count(LogLevel::Info, "gewählt per Verweilen"), 0);

    // The other button is untouched and can still be chosen.
    EXPECT_EQ(buttons[0].field->text, "Schule");
    // One usable button is enough to keep the message panel away.
    EXPECT_EQ(MessageText(), std::nullopt);
    AimAt(buttons[0]);
    RunFor(2.0, kExactFrame);
    EXPECT_EQ(engine().ActiveScene().name, "Schule");
}

TEST_F(StartAuswahlTest, WithNoExperienceInTheBuildTheMessagePanelSaysSo) {
    // None of the three names is in the build. The empty one is listed like the others, which
    // gives "Leer ()" with nothing between the brackets.
    Build({{"Schule", "Schule_alt"}, {"Öfen", "Oefen_alt"}, {"Leer", ""}});
    Step(kExactFrame);
    EXPECT_TRUE(log.Has(LogLevel::Error,
                        "Startauswahl: Diese Szenen fehlen in den Build-Einstellungen: Schule (Schule_alt), Öfen "
                        "(Oefen_alt), Leer ()"));
    EXPECT_TRUE(log.Has(LogLevel::Error, std::string("Startauswahl: ") + kNoExperience));
    EXPECT_EQ(MessageText(), kNoExperience);
}

TEST_F(StartAuswahlTest, EmptyEntriesAndAnEmptyListCountAsNoButtons) {
    Build({});
    // A null entry is skipped without being reported as a missing scene; since no usable button
    // remains, the panel appears as it does for an empty list.
    auswahl->schaltflaechen.emplace_back(nullptr);
    Step(kExactFrame);
    EXPECT_EQ(log.Count(LogLevel::Error, "Diese Szenen fehlen"), 0);
    EXPECT_EQ(MessageText(), kNoExperience);
}

TEST_F(StartAuswahlTest, TwoButtonsCompletingInTheSameFrameLoadOnlyTheFirstScene) {
    // The selection is entered with time stopped, and its first frame sets the scale back to 1.
    // Otherwise the dwell, which runs in scaled time, could never fill.
    engine().SetTimeScale(0.0f);
    Build({{"Schule", "Schule"}, {"Öfen", "Oefen"}});
    Step(kExactFrame);
    EXPECT_EQ(engine().timeScale(), 1.0f);
    AimAt(buttons[0]);
    AimAt(buttons[1]);
    // Both rays were set before the same frame, so both dwells would reach two seconds together.
    // The first choice must keep the second from firing, hence one log line.
    RunFor(2.0, kExactFrame);
    EXPECT_EQ(engine().ActiveScene().name, "Schule");
    EXPECT_EQ(log.Count(LogLevel::Info, "gewählt per Verweilen"), 1);
    EXPECT_TRUE(log.Has(LogLevel::Info, "Startauswahl: „Schule“ gewählt per Verweilen — lädt Szene „Schule“."));
}

TEST_F(StartAuswahlTest, ASceneNameInAnotherCaseLoadsTheMatchingBuildScene) {
    // "OEFEN" matches the build's "Oefen" both in the check and when loading, and the active scene
    // carries the build's spelling.
    Build({{"Öfen", "OEFEN"}});
    Step(kExactFrame);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    AimAt(buttons[0]);
    RunFor(2.0, kExactFrame);
    EXPECT_EQ(engine().ActiveScene().name, "Oefen");
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(StartAuswahlTest, ASceneGoneBetweenCheckAndChoiceLeavesTheSelectionFrozenWithAMessage) {
    Build({{"Schule", "Schule"}, {"Öfen", "Oefen"}});
    Step(kExactFrame);
    // The check in the first frame has already passed, so the bad name is met only when the dwell
    // completes and the scene is to be loaded.
    buttons[0].schaltflaeche->szenenName = "Schule_weg";
    AimAt(buttons[0]);
    RunFor(2.0, kExactFrame);
    const std::string text = "Das Erlebnis „Schule“\nist in dieser Fassung nicht enthalten.\n(Szene „Schule_weg“)";
    EXPECT_EQ(MessageText(), text);
    EXPECT_TRUE(log.Has(LogLevel::Error, "Startauswahl: " + text));
    // No build scene became active: the test still runs in the scene it started with, which has no
    // build index.
    EXPECT_EQ(engine().ActiveScene().buildIndex, std::nullopt);
    // The flag stays set after the failed load, so no further choice is taken up. The five seconds
    // of aim at the second button below confirm it.
    EXPECT_TRUE(auswahl->_laedt);

    AimAt(buttons[1]);
    RunFor(5.0, kExactFrame);
    EXPECT_EQ(buttons[1].schaltflaeche->_verweilt, 0.0f);
    EXPECT_EQ(engine().ActiveScene().buildIndex, std::nullopt);
}

TEST_F(StartAuswahlTest, ASecondMessageReplacesTheTextOnTheSamePanel) {
    Build({{"Schule", "Schule_alt"}});
    Step(kExactFrame);
    ASSERT_EQ(MessageText(), kNoExperience);
    ErlebnisSchaltflaeche& s = *buttons[0].schaltflaeche;
    // The button is locked and cannot be chosen by looking, so the event is invoked by hand to
    // bring up a second message.
    s.Gewaehlt.Invoke(s);
    Step(kExactFrame);
    // The new text went onto the existing panel; a second root of the same name would make this 2.
    EXPECT_EQ(MessagePanels(), 1);
    EXPECT_EQ(MessageText(), "Das Erlebnis „Schule“\nist in dieser Fassung nicht enthalten.\n(Szene „Schule_alt“)");
}

TEST_F(StartAuswahlTest, APanelThatCannotBeBuiltLeavesTheMessageInTheLogAndTheNextMessageTriesAgain) {
    Build({{"Schule", "Schule_alt"}});
    {
        // Both built-in fonts are out of reach until this block ends, so the panel has nothing to
        // write with. Both are needed, since either one would do for the panel.
        Font::ScopedUnavailable withoutNew{std::string(Font::kLegacyRuntime)};
        Font::ScopedUnavailable withoutOld{std::string(Font::kArial)};
        Step(kExactFrame);
        EXPECT_TRUE(log.Has(LogLevel::Error,
                            "Meldungstafel konnte nicht aufgebaut werden: keine eingebaute Schrift verfügbar"));
        EXPECT_TRUE(log.Has(LogLevel::Error, std::string("Startauswahl: ") + kNoExperience));
        Step(kExactFrame);
        // The failed attempt leaves no half-built panel behind, not even a frame later.
        EXPECT_EQ(MessagePanels(), 0);
    }
    ErlebnisSchaltflaeche& s = *buttons[0].schaltflaeche;
    s.Gewaehlt.Invoke(s);
    // No frame is stepped after the event: with the fonts back, the panel is built within the call
    // itself.
    EXPECT_EQ(MessagePanels(), 1);
    EXPECT_EQ(MessageText(), "Das Erlebnis „Schule“\nist in dieser Fassung nicht enthalten.\n(Szene „Schule_alt“)");
}

TEST_F(StartAuswahlTest, ThePanelStandsBeforeTheHeadTurnedByItsHeadingAndFollowsIt) {
    Build({{"Schule", "Schule_alt"}});
    // Looking to the right (+x) and 30° down.
    kopf->SetPositionAndRotation({1.0f, 1.6f, 0.0f}, Quat::Euler(30.0f, 90.0f, 0.0f));
    Step(kExactFrame);
    Transform& tafel = engine().FindObject(kMessageName)->transform();
    test::ExpectNear(tafel.position(), {2.4f, 1.55f, 0.0f}, "panel position");
    test::ExpectNear(tafel.forward(), {1.0f, 0.0f, 0.0f}, "panel forward");
    EXPECT_FLOAT_EQ(tafel.localScale.x, 0.001f);

    // One frame later the same panel has followed: 1.7 − 0.05 = 1.65 in height and 1.4 along +z.
    kopf->SetPositionAndRotation({0.0f, 1.7f, 0.0f}, Quat::Identity());
    Step(kExactFrame);
    test::ExpectNear(tafel.position(), {0.0f, 1.65f, 1.4f}, "panel position after the head moved");
}

TEST_F(StartAuswahlTest, WithoutAHeadThePanelStandsAtAFixedPlaceFacingWorldForward) {
    // No camera rig exists here, so the panel can take neither position nor heading from a head.
    Build({{"Schule", "Schule_alt"}}, false);
    Step(kExactFrame);
    Transform& tafel = engine().FindObject(kMessageName)->transform();
    test::ExpectNear(tafel.position(), {0.0f, 1.5f, 2.0f}, "panel position");
    test::ExpectNear(tafel.forward(), {0.0f, 0.0f, 1.0f}, "panel forward");
}

// One course of the head after the start, with the time at which the wait for tracking must end.
struct Alignment {
    const char* name;
    Vec3 headAtStart;
    /// When the head leaves the tracking origin (seconds; negative: never).
    double headComesLater;
    /// When the selection is placed (seconds of real time).
    double placed;
};

class StartAuswahlAlignmentTest : public StartAuswahlTest, public ::testing::WithParamInterface<Alignment> {};

TEST_P(StartAuswahlAlignmentTest, PlacesTheSelectionOnceTheHeadIsTrackedOrAfterTwoSeconds) {
    const Alignment& row = GetParam();
    Build({{"Schule", "Schule"}});
    // Replaces the tracked position given by Build before the first frame runs, so the selection
    // sees only the row's start position.
    kopf->SetPositionAndRotation(row.headAtStart, Quat::Identity());
    // Without a recenterer the end of the wait shows as its warning.
    const std::string warning =
        "Startauswahl: Kein Recenterer zugewiesen — die Auswahl bleibt, wo die Szene sie hinstellt.";
    std::optional<double> placed;
    // The condition is evaluated over and over while frames run. It moves the head when its time
    // has come, notes when the warning first appears, and ends the run then or after five seconds.
    const bool done = RunUntil(
        [&] {
            if (row.headComesLater >= 0.0 && clock().Now() >= row.headComesLater) {
                kopf->SetPositionAndRotation({0.0f, 1.6f, 0.0f}, Quat::Identity());
            }
            if (!placed && log.Has(LogLevel::Warning, warning)) {
                placed = clock().Now();
            }
            return placed.has_value() || clock().Now() > 5.0;
        },
        100000, kExactFrame);
    ASSERT_TRUE(done);
    // The run also ends when the five seconds are over, so only this line shows that the wait
    // really finished.
    ASSERT_TRUE(placed.has_value());
    // The clock advances in whole frames, so the time may be off by up to one and a half of them.
    EXPECT_NEAR(*placed, row.placed, 1.5 * kExactFrame);
    EXPECT_EQ(log.Count(LogLevel::Warning, "Kein Recenterer"), 1);
}

// A head 0.09 above the origin still counts as untracked and waits out the two seconds, while one
// at 1.6 ends the wait in the first frame.
INSTANTIATE_TEST_SUITE_P(Head, StartAuswahlAlignmentTest,
                         ::testing::Values(Alignment{"Tracked", {0.0f, 1.6f, 0.0f}, -1.0, kExactFrame},
                                           Alignment{"AtTheOrigin", {0.0f, 0.0f, 0.0f}, -1.0, 2.0},
                                           Alignment{"JustAboveTheOrigin", {0.0f, 0.09f, 0.0f}, -1.0, 2.0},
                                           Alignment{"ComesAfterHalfASecond", {0.0f, 0.0f, 0.0f}, 0.5, 0.5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartAuswahlTest, AtTheEndOfTheWaitTheRecentererPlacesTheContent) {
    Build({{"Schule", "Schule"}});
    kopf->SetPositionAndRotation({0.0f, 0.0f, 0.0f}, Quat::Identity());
    SceneObject& inhalt = engine().CreateObject("Inhalt");
    auto& recenterer = engine().CreateObject("Recenterer").AddComponent<Recenterer>();
    recenterer.globalParent = inhalt.transform();
    recenterer.cameraRig = rig;
    // Assigned before the first frame, so the wait ends in a recentering instead of the warning
    // about a missing recenterer.
    auswahl->recenterer = recenterer;
    RunFor(1.0, kExactFrame);
    // A position far off serves as a marker: as long as the content stays there, nobody has placed
    // it.
    inhalt.transform().SetPosition({5.0f, 5.0f, 5.0f});
    RunFor(0.5, kExactFrame);
    test::ExpectNear(inhalt.transform().position(), {5.0f, 5.0f, 5.0f}, "before the end of the wait");
    // 1.0 + 0.5 + 0.5 seconds make up the full wait; two more frames let the recentering take
    // effect.
    RunFor(0.5 + 2 * kExactFrame, kExactFrame);
    // The head is still at the origin, so the content comes to stand 0.7 below it.
    test::ExpectNear(inhalt.transform().position(), {0.0f, -0.7f, 0.0f}, "after the wait");
    EXPECT_EQ(log.Count(LogLevel::Warning), 0);
}

}  // namespace
}  // namespace obl
