// The start sequence without a content server: the downloader is left out
// (each load then only warns), so these tests watch the question, its
// countdown and its answers, and the way on to the selection.

#include "start/StartLaden.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/LocalManifest.h"
#include "engine/LogCapture.h"
#include "start/ErlebnisSchaltflaeche.h"
#include "start/StartAuswahl.h"
#include "tests/start/StartSzene.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/ResultFailure.h"
#include "tests/support/TempDir.h"

namespace obl {
namespace {

// Frames of 1/64 s add up exactly in float, so "after 3 s" means exactly that.
constexpr double kFrame = 1.0 / 64.0;

// Without a downloader this warning is the only trace a school load leaves, so the tests take it
// as proof that the sequence decided to load.
constexpr const char* kSchuleOhneDownloader =
    "Startladen: Kein VideoDownloader zugewiesen — „Schule“ wird nicht geladen. Es lässt sich nur abspielen, was "
    "bereits auf der Brille liegt.";

// Builds the start scene without a downloader and with its data folder in a temporary directory.
// Loads therefore end at once, and a test can step from the question straight to the selection.
class StartLadenTest : public test::EngineTest {
protected:
    // Set before any scene is built, so the search for school videos looks into this empty folder
    // and not into a real one.
    StartLadenTest() { engine().persistentDataPath = data.str(); }

    // The callable receives the StartLaden component, so a test can change or remove parts before
    // it runs any frame.
    template <class F>
    void Baue(F&& einrichten) {
        szene = test::StartSzene::Baue(engine(), nullptr, einrichten);
    }
    void Baue() {
        Baue([](StartLaden&) {});
    }

    /// Lays `anzahl` school videos down in the store with their local manifest.
    void LegeSchulvideosAb(int anzahl) {
        const auto ordner = data / "Videos" / "schule";
        LocalManifest m;
        for (int slot = 1; slot <= anzahl; ++slot) {
            const std::string name = "schule-0" + std::to_string(slot) + ".mp4";
            test::TempDir::Write(ordner / name, "video");
            m.Set(slot, std::string(64, 'a'), name);
        }
        // With zero videos a manifest without slots is still saved, so that case is an empty
        // manifest and not a missing one. A failed assertion leaves only this helper, not the test
        // that called it.
        ASSERT_EQ(test::Failure(m.Save((ordner / "manifest.local.json").string())), std::nullopt);
    }

    // True once the sequence has tried to load the school, whether after a yes, a timeout or an
    // incomplete setup.
    bool SchuleGeladen() const { return log.Has(LogLevel::Warning, kSchuleOhneDownloader); }
    void Laufen(double sekunden) { RunFor(sekunden, kFrame); }

    test::TempDir data;
    LogCapture log;
    test::StartSzene szene;
};

TEST_F(StartLadenTest, BeginsWithNeitherTheQuestionNorTheSelectionAndAtNormalSpeed) {
    engine().SetTimeScale(0.0f);
    Baue();
    // No frame has run yet, so the time scale is put back while the scene is being created.
    EXPECT_EQ(engine().timeScale(), 1.0f);
    EXPECT_FALSE(szene.FrageSichtbar());
    EXPECT_FALSE(szene.AuswahlSichtbar());
}

TEST_F(StartLadenTest, TheCountdownLineCountsDownOnceASecondInMinutesThenSeconds) {
    Baue();
    std::vector<std::string> texte;
    Step(kFrame);
    ASSERT_TRUE(szene.FrageSichtbar());
    while (szene.FrageSichtbar()) {
        // Keeps a text only when it differs from the last one, which turns thousands of frames
        // into one entry per change. A line that jumped back would add an entry and break the
        // count below.
        if (texte.empty() || texte.back() != szene.restzeit->text) {
            texte.push_back(szene.restzeit->text);
        }
        Step(kFrame);
    }
    // 230, 229, …, 0: each whole second shown once.
    ASSERT_EQ(texte.size(), 231u);
    const auto zeile = [](const std::string& zeit) { return "Ohne Antwort wird in " + zeit + " geladen."; };
    // Entry i shows 230 - i seconds: entry 0 is 3:50, entry 170 is 60 s and still written as 1:00,
    // entry 171 is the first in plain seconds. One second takes the singular, zero the plural
    // again.
    EXPECT_EQ(texte[0], zeile("3:50 Minuten"));
    EXPECT_EQ(texte[1], zeile("3:49 Minuten"));
    EXPECT_EQ(texte[170], zeile("1:00 Minuten"));
    EXPECT_EQ(texte[171], zeile("59 Sekunden"));
    EXPECT_EQ(texte[229], zeile("1 Sekunde"));
    EXPECT_EQ(texte[230], zeile("0 Sekunden"));
    EXPECT_TRUE(log.Has(LogLevel::Info, "Startladen: Keine Antwort binnen 230 s — die Schule wird geladen."));
}

TEST_F(StartLadenTest, NoAnswerWithinTheWaitingTimeCountsAsYesAlsoWhileTheGameClockStands) {
    Baue([](StartLaden& l) { l.wartefrist = 3.0f; });
    Step(kFrame);
    // The wait runs on unscaled time, unlike the dwell of the buttons, so a stopped game clock
    // cannot hold up the sequence.
    engine().SetTimeScale(0.0f);
    // The question came up in the frame before. These 191 frames leave the three seconds one frame
    // short.
    Laufen(3.0 - kFrame);
    EXPECT_TRUE(szene.FrageSichtbar());
    EXPECT_FALSE(SchuleGeladen());
    Step(kFrame);
    EXPECT_FALSE(szene.FrageSichtbar());
    EXPECT_TRUE(log.Has(LogLevel::Info, "Startladen: Keine Antwort binnen 3 s — die Schule wird geladen."));
    // The load and the selection follow in the same frame as the timeout, since there is no
    // downloader to wait for.
    EXPECT_TRUE(SchuleGeladen());
    EXPECT_TRUE(szene.AuswahlSichtbar());
}

TEST_F(StartLadenTest, LookingAtYesForTheDwellTimeLoadsTheSchoolAndShowsTheSelection) {
    Baue();
    Step(kFrame);
    szene.Ziele(szene.jaTreffer);
    // Far less than the 230 s of waiting time, so the school is loaded because of the look and not
    // the timeout.
    Laufen(2.0);
    EXPECT_TRUE(log.Has(LogLevel::Info, "Startladen: „Ja“ gewählt."));
    EXPECT_TRUE(SchuleGeladen());
    EXPECT_FALSE(szene.FrageSichtbar());
    EXPECT_TRUE(szene.AuswahlSichtbar());
}

TEST_F(StartLadenTest, TheSelectionUnderItsRootStartsOnlyWhenTheSequenceShowsIt) {
    engine().AddSceneToBuild({"Schule", "Assets/Scenes/Schule.unity", [](Engine&) {}});
    ErlebnisSchaltflaeche* schule = nullptr;
    meta::RayInteractable* treffer = nullptr;
    Baue([&](StartLaden& l) {
        l.wartefrist = 3.0f;
        // The selection hangs under the root that the sequence keeps hidden, so it must not start,
        // and its buttons must not fill, before that root is shown.
        auto& auswahl = l.auswahlWurzel->AddComponent<StartAuswahl>();
        SceneObject& knopf = engine().CreateObject("ErlebnisSchule", l.auswahlWurzel.Get());
        schule = &knopf.AddComponent<ErlebnisSchaltflaeche>();
        schule->beschriftung = "Schule";
        schule->szenenName = "Schule";
        treffer = &engine().CreateObject("Trefferflaeche", &knopf).AddComponent<meta::RayInteractable>();
        schule->zielTreffer = treffer;
        auswahl.schaltflaechen.emplace_back(schule);
    });
    // Aimed at from the start, the button fills only once the selection shows.
    treffer->SetState(meta::InteractableState::Hover);
    // The question takes the first of these frames to appear, so its three seconds end only with
    // the single step below.
    Laufen(3.0);
    EXPECT_EQ(schule->_verweilt, 0.0f);
    // A running selection would by now have warned about its missing recenterer, as its wait for
    // the head lasts at most two seconds.
    EXPECT_EQ(log.Count(LogLevel::Warning, "Startauswahl"), 0);
    Step(kFrame);
    ASSERT_TRUE(szene.AuswahlSichtbar());
    // Two seconds of dwell, plus two frames for the selection to start up.
    Laufen(2.0 + 2 * kFrame);
    EXPECT_EQ(engine().ActiveScene().name, "Schule");
}

// Which button fires first, and the log line and school load that have to follow from it.
struct ErsteAntwort {
    const char* name;
    bool jaZuerst;
    const char* log;
    bool schuleGeladen;
};

class StartLadenErsteAntwortTest : public StartLadenTest, public ::testing::WithParamInterface<ErsteAntwort> {};

TEST_P(StartLadenErsteAntwortTest, TheFirstAnswerOfAFrameWins) {
    const ErsteAntwort& fall = GetParam();
    Baue();
    Step(kFrame);
    ASSERT_TRUE(szene.FrageSichtbar());
    VerweilKnopf* erster = fall.jaZuerst ? szene.ja : szene.nein;
    VerweilKnopf* zweiter = fall.jaZuerst ? szene.nein : szene.ja;
    // Fired directly and without a frame in between, so both answers arrive before the sequence
    // gets to look at either.
    erster->Gewaehlt.Invoke(*erster);
    zweiter->Gewaehlt.Invoke(*zweiter);
    Step(kFrame);
    EXPECT_TRUE(log.Has(LogLevel::Info, fall.log));
    // One line in total: the second answer is dropped, not logged and then ignored.
    EXPECT_EQ(log.Count(LogLevel::Info, "gewählt."), 1);
    EXPECT_EQ(SchuleGeladen(), fall.schuleGeladen);
    EXPECT_TRUE(szene.AuswahlSichtbar());
    // Unsubscribed with the question: a late firing changes nothing.
    zweiter->Gewaehlt.Invoke(*zweiter);
    EXPECT_EQ(log.Count(LogLevel::Info, "gewählt."), 1);
}

INSTANTIATE_TEST_SUITE_P(Antworten, StartLadenErsteAntwortTest,
                         ::testing::Values(ErsteAntwort{"JaVorNein", true, "Startladen: „Ja“ gewählt.", true},
                                           ErsteAntwort{"NeinVorJa", false, "Startladen: „Nein“ gewählt.", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartLadenTest, BothButtonsCompletingInOneFrameTakeTheFirstToFire) {
    Baue();
    Step(kFrame);
    szene.jaTreffer->SetState(meta::InteractableState::Hover);
    szene.neinTreffer->SetState(meta::InteractableState::Hover);
    Laufen(2.0);
    // Each button completes its own dwell and marks itself as chosen; it is the sequence that
    // accepts just one answer. Yes fires first here.
    EXPECT_TRUE(szene.ja->_gewaehlt);
    EXPECT_TRUE(szene.nein->_gewaehlt);
    EXPECT_TRUE(log.Has(LogLevel::Info, "Startladen: „Ja“ gewählt."));
    EXPECT_EQ(log.Count(LogLevel::Info, "gewählt."), 1);
    EXPECT_TRUE(SchuleGeladen());
}

// One part of the question to take away. The lambdas capture nothing, so they convert to the plain
// function pointer.
struct Fehlteil {
    const char* name;
    void (*entferne)(StartLaden&);
};

class StartLadenFehlteilTest : public StartLadenTest, public ::testing::WithParamInterface<Fehlteil> {};

TEST_P(StartLadenFehlteilTest, AQuestionNotFullySetUpCountsAsYes) {
    Baue(GetParam().entferne);
    Step(kFrame);
    EXPECT_TRUE(log.Has(LogLevel::Error,
                        "Startladen: Die Frage ist nicht vollständig eingerichtet — es wird geladen, als wäre „Ja“ "
                        "gewählt worden."));
    EXPECT_TRUE(SchuleGeladen());
    EXPECT_TRUE(szene.AuswahlSichtbar());
    // The yes was assumed, not given, so no answer is logged.
    EXPECT_EQ(log.Count(LogLevel::Info, "gewählt."), 0);
    EXPECT_EQ(szene.restzeit->text, "");
}

INSTANTIATE_TEST_SUITE_P(Einrichtung, StartLadenFehlteilTest,
                         ::testing::Values(Fehlteil{"OhneFrageWurzel", [](StartLaden& l) { l.frageWurzel.Reset(); }},
                                           Fehlteil{"OhneJaKnopf", [](StartLaden& l) { l.jaKnopf.Reset(); }},
                                           Fehlteil{"OhneNeinKnopf", [](StartLaden& l) { l.neinKnopf.Reset(); }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartLadenTest, WithoutARecentererTheQuestionIsStillAskedWhereTheSceneHasIt) {
    Baue([](StartLaden& l) { l.recenterer.Reset(); });
    Step(kFrame);
    EXPECT_TRUE(log.Has(LogLevel::Warning,
                        "Startladen: Kein Recenterer zugewiesen — die Frage bleibt, wo die Szene sie hinstellt."));
    // A missing recenterer costs only the placement; the question is still asked.
    EXPECT_TRUE(szene.FrageSichtbar());
}

TEST_F(StartLadenTest, WithoutASelectionRootTheSequenceEndsWithAnError) {
    Baue([](StartLaden& l) {
        l.auswahlWurzel.Reset();
        // Shortens the wait, so that 1.5 s cover the question, its timeout and the end of the
        // sequence.
        l.wartefrist = 1.0f;
    });
    Laufen(1.5);
    EXPECT_TRUE(log.Has(LogLevel::Error, "Startladen: Keine Auswahl zugewiesen — der Startbildschirm bliebe leer."));
}

// A number of videos on the device, and whether the question has to come up for it.
struct Schulbestand {
    const char* name;
    int videos;
    bool gefragt;
};

class StartLadenSchulbestandTest : public StartLadenTest, public ::testing::WithParamInterface<Schulbestand> {};

TEST_P(StartLadenSchulbestandTest, AsksOnlyWhenNotAllNineSchoolVideosAreOnTheHeadset) {
    // The files must be in place before frames run, since the first one already decides whether to
    // ask.
    LegeSchulvideosAb(GetParam().videos);
    Baue();
    Step(kFrame);
    const bool gefragt = GetParam().gefragt;
    EXPECT_EQ(szene.FrageSichtbar(), gefragt);
    // Question and selection exclude each other: with a complete stock the selection shows in the
    // very first frame.
    EXPECT_EQ(szene.AuswahlSichtbar(), !gefragt);
    EXPECT_EQ(log.Has(LogLevel::Info,
                      "Startladen: Die Schul-Videos liegen vollständig auf der Brille — es wird nicht gefragt."),
              !gefragt);
    // Holds in each case: a complete stock needs no load, and otherwise the question is still
    // open.
    EXPECT_FALSE(SchuleGeladen());
}

// Eight is the nearest miss: a single absent video is enough to bring up the question.
INSTANTIATE_TEST_SUITE_P(Bestand, StartLadenSchulbestandTest,
                         ::testing::Values(Schulbestand{"Keine", 0, true}, Schulbestand{"AchtVonNeun", 8, true},
                                           Schulbestand{"AlleNeun", 9, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace obl
