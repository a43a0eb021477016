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
using test::kExactFrame;

// With no downloader in the scene, this warning is the trace by which the tests tell that loading
// the school was reached.
constexpr const char* kSchoolWithoutDownloader =
    "Startladen: Kein VideoDownloader zugewiesen — „Schule“ wird nicht geladen. Es lässt sich nur abspielen, was "
    "bereits auf der Brille liegt.";

class StartLadenTest : public test::EngineTest {
protected:
    // The path has to point at the temporary folder before a scene is built, because the start
    // sequence looks there for videos that are already stored.
    StartLadenTest() { engine().persistentDataPath = data.str(); }

    // Hands `setup` on to the scene builder, which runs it inside the awake batch. Whatever it
    // changes or resets on StartLaden is therefore in place before the component wakes.
    template <class F>
    void Build(F&& setup) {
        scene = test::StartSceneParts::Build(engine(), nullptr, setup);
    }
    void Build() {
        Build([](StartLaden&) {});
    }

    /// Lays `count` school videos down in the store with their local manifest.
    void StoreSchoolVideos(int count) {
        // Slot 3 becomes "schule-03.mp4"; the fixed "0" suits the single-digit counts used here.
        // With a count of 0 the loop is skipped, yet a manifest without entries is still saved.
        const auto folder = data / "Videos" / "schule";
        LocalManifest m;
        for (int slot = 1; slot <= count; ++slot) {
            const std::string name = "schule-0" + std::to_string(slot) + ".mp4";
            test::TempDir::Write(folder / name, "video");
            m.Set(slot, std::string(64, 'a'), name);
        }
        // A failed ASSERT leaves only this helper, not the calling test, which would then go on
        // with an incomplete store.
        ASSERT_EQ(test::Failure(m.Save((folder / "manifest.local.json").string())), std::nullopt);
    }

    // Reports that the load was attempted, not that a video arrived.
    bool SchoolLoaded() const { return log.Has(LogLevel::Warning, kSchoolWithoutDownloader); }

    test::TempDir data;
    LogCapture log;
    // Its pointers are null until Build has run, so a test must build before it asks for
    // visibility or aims at a button.
    test::StartSceneParts scene;
};

// The clock is stopped beforehand so that a scale of 1 can only come from the sequence waking up.
// No frame is stepped, so the checks describe the state right after the awake batch.
TEST_F(StartLadenTest, BeginsWithNeitherTheQuestionNorTheSelectionAndAtNormalSpeed) {
    engine().SetTimeScale(0.0f);
    Build();
    EXPECT_EQ(engine().timeScale(), 1.0f);
    EXPECT_FALSE(scene.QuestionVisible());
    EXPECT_FALSE(scene.SelectionVisible());
}

// With the default waiting time of 230 s, entry i shows 230 - i seconds. Entry 0 is 3:50, entry
// 170 is 60 s and still reads "1:00 Minuten", entry 171 is the first in plain seconds, and entry
// 229 is the one singular form.
TEST_F(StartLadenTest, TheCountdownLineCountsDownOnceASecondInMinutesThenSeconds) {
    Build();
    std::vector<std::string> texts;
    Step(kExactFrame);
    ASSERT_TRUE(scene.QuestionVisible());
    while (scene.QuestionVisible()) {
        // A text is kept only when it differs from the last one, so the many frames within one
        // second give one entry. A line that jumped back would add entries and break the count of
        // 231.
        if (texts.empty() || texts.back() != scene.timeLeft->text) {
            texts.push_back(scene.timeLeft->text);
        }
        Step(kExactFrame);
    }
    // 230, 229, …, 0: each whole second shown once.
    ASSERT_EQ(texts.size(), 231u);
    const auto line = [](const std::string& seekTime) { return "Ohne Antwort wird in " + seekTime + " geladen."; };
    EXPECT_EQ(texts[0], line("3:50 Minuten"));
    EXPECT_EQ(texts[1], line("3:49 Minuten"));
    EXPECT_EQ(texts[170], line("1:00 Minuten"));
    EXPECT_EQ(texts[171], line("59 Sekunden"));
    EXPECT_EQ(texts[229], line("1 Sekunde"));
    EXPECT_EQ(texts[230], line("0 Sekunden"));
    EXPECT_TRUE(log.Has(LogLevel::Info, "Startladen: Keine Antwort binnen 230 s — die Schule wird geladen."));
}

TEST_F(StartLadenTest, NoAnswerWithinTheWaitingTimeCountsAsYesAlsoWhileTheGameClockStands) {
    Build([](StartLaden& l) { l.wartefrist = 3.0f; });
    Step(kExactFrame);
    // Stopped only after the scene is built, since waking sets the scale back to 1.
    engine().SetTimeScale(0.0f);
    // The waiting time runs from the frame that shows the question. 3 s minus one frame leaves it
    // just short of the limit, and the single step after that reaches it exactly.
    RunFor(3.0 - kExactFrame, kExactFrame);
    EXPECT_TRUE(scene.QuestionVisible());
    EXPECT_FALSE(SchoolLoaded());
    Step(kExactFrame);
    EXPECT_FALSE(scene.QuestionVisible());
    EXPECT_TRUE(log.Has(LogLevel::Info, "Startladen: Keine Antwort binnen 3 s — die Schule wird geladen."));
    EXPECT_TRUE(SchoolLoaded());
    EXPECT_TRUE(scene.SelectionVisible());
}

TEST_F(StartLadenTest, LookingAtYesForTheDwellTimeLoadsTheSchoolAndShowsTheSelection) {
    Build();
    Step(kExactFrame);
    scene.AimAt(scene.yesHit);
    // The full dwell time is 2 s. Exact frames let the test stop on the very frame that completes
    // it.
    RunFor(2.0, kExactFrame);
    EXPECT_TRUE(log.Has(LogLevel::Info, "Startladen: „Ja“ gewählt."));
    EXPECT_TRUE(SchoolLoaded());
    EXPECT_FALSE(scene.QuestionVisible());
    EXPECT_TRUE(scene.SelectionVisible());
}

TEST_F(StartLadenTest, TheSelectionUnderItsRootStartsOnlyWhenTheSequenceShowsIt) {
    // The scene must be in the build list under the name the button carries, or the button would
    // have nothing to start.
    engine().AddSceneToBuild({"Schule", "Assets/Scenes/Schule.unity", [](Engine&) {}});
    ErlebnisSchaltflaeche* schule = nullptr;
    meta::RayInteractable* hit = nullptr;
    // The selection is assembled inside `setup`, so its components belong to the same awake batch
    // as StartLaden and sit under the root that the sequence keeps hidden.
    Build([&](StartLaden& l) {
        l.wartefrist = 3.0f;
        auto& auswahl = l.auswahlWurzel->AddComponent<StartAuswahl>();
        SceneObject& button = engine().CreateObject("ErlebnisSchule", l.auswahlWurzel.Get());
        schule = &button.AddComponent<ErlebnisSchaltflaeche>();
        schule->beschriftung = "Schule";
        schule->szenenName = "Schule";
        hit = &engine().CreateObject("Trefferflaeche", &button).AddComponent<meta::RayInteractable>();
        schule->zielTreffer = hit;
        auswahl.schaltflaechen.emplace_back(schule);
    });
    // Aimed at from the start, the button fills only once the selection shows.
    hit->SetState(meta::InteractableState::Hover);
    // The question appears in the first of these frames, so after 3.0 s it still has one frame to
    // go. The button has been hovered all that time and must not have gathered any dwell time.
    RunFor(3.0, kExactFrame);
    EXPECT_EQ(schule->_verweilt, 0.0f);
    EXPECT_EQ(log.Count(LogLevel::Warning, "Startauswahl"), 0);
    Step(kExactFrame);
    ASSERT_TRUE(scene.SelectionVisible());
    // 2 s fill the button; the two extra frames leave room for the start of the scene to take
    // effect.
    RunFor(2.0 + 2 * kExactFrame, kExactFrame);
    EXPECT_EQ(engine().ActiveScene().name, "Schule");
}

// One order of firing: which button comes first, the log line that must follow, and whether that
// answer leads to loading the school.
struct FirstAnswer {
    const char* name;
    bool yesFirst;
    const char* log;
    bool schoolLoaded;
};

class StartLadenFirstAnswerTest : public StartLadenTest, public ::testing::WithParamInterface<FirstAnswer> {};

TEST_P(StartLadenFirstAnswerTest, TheFirstAnswerOfAFrameWins) {
    const FirstAnswer& row = GetParam();
    Build();
    Step(kExactFrame);
    ASSERT_TRUE(scene.QuestionVisible());
    VerweilKnopf* first = row.yesFirst ? scene.ja : scene.no;
    VerweilKnopf* second = row.yesFirst ? scene.no : scene.ja;
    // Both events fire between two frames, before the sequence has had a step to react. The first
    // answer must therefore be held from the moment it fires, and the second must not overwrite
    // it.
    first->Gewaehlt.Invoke(*first);
    second->Gewaehlt.Invoke(*second);
    Step(kExactFrame);
    EXPECT_TRUE(log.Has(LogLevel::Info, row.log));
    // The ending "gewählt." is shared by the lines for yes and no, so a count of 1 rules out that
    // the other answer was logged as well.
    EXPECT_EQ(log.Count(LogLevel::Info, "gewählt."), 1);
    EXPECT_EQ(SchoolLoaded(), row.schoolLoaded);
    EXPECT_TRUE(scene.SelectionVisible());
    // Unsubscribed with the question: a late firing changes nothing.
    second->Gewaehlt.Invoke(*second);
    EXPECT_EQ(log.Count(LogLevel::Info, "gewählt."), 1);
}

// The last argument turns `name` into the test's suffix. GoogleTest needs these to be unique and
// without spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Answers, StartLadenFirstAnswerTest,
                         ::testing::Values(FirstAnswer{"YesBeforeNo", true, "Startladen: „Ja“ gewählt.", true},
                                           FirstAnswer{"NoBeforeYes", false, "Startladen: „Nein“ gewählt.", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartLadenTest, BothButtonsCompletingInOneFrameTakeTheFirstToFire) {
    Build();
    Step(kExactFrame);
    // The states are set directly because AimAt puts one surface on Hover and the other back to
    // Normal, while here both have to fill at the same time.
    scene.yesHit->SetState(meta::InteractableState::Hover);
    scene.noHit->SetState(meta::InteractableState::Hover);
    RunFor(2.0, kExactFrame);
    // Both buttons really did complete, so the single log line below shows a decision between two
    // answers and not a button that failed to fill.
    EXPECT_TRUE(scene.ja->_gewaehlt);
    EXPECT_TRUE(scene.no->_gewaehlt);
    EXPECT_TRUE(log.Has(LogLevel::Info, "Startladen: „Ja“ gewählt."));
    EXPECT_EQ(log.Count(LogLevel::Info, "gewählt."), 1);
    EXPECT_TRUE(SchoolLoaded());
}

struct MissingPart {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything; each one
    // works on the StartLaden it is given.
    void (*remove)(StartLaden&);
};

class StartLadenMissingPartTest : public StartLadenTest, public ::testing::WithParamInterface<MissingPart> {};

TEST_P(StartLadenMissingPartTest, AQuestionNotFullySetUpCountsAsYes) {
    Build(GetParam().remove);
    Step(kExactFrame);
    EXPECT_TRUE(log.Has(LogLevel::Error,
                        "Startladen: Die Frage ist nicht vollständig eingerichtet — es wird geladen, als wäre „Ja“ "
                        "gewählt worden."));
    EXPECT_TRUE(SchoolLoaded());
    EXPECT_TRUE(scene.SelectionVisible());
    // The fallback acts like a yes but is not logged as a choice, and the countdown line stays
    // empty because no waiting time ever starts.
    EXPECT_EQ(log.Count(LogLevel::Info, "gewählt."), 0);
    EXPECT_EQ(scene.timeLeft->text, "");
}

// Each case clears one reference in StartLaden. The object itself stays in the scene, which is why
// the countdown field can still be read.
INSTANTIATE_TEST_SUITE_P(SetupCases, StartLadenMissingPartTest,
                         ::testing::Values(MissingPart{"WithoutQuestionRoot",
                                                       [](StartLaden& l) { l.frageWurzel.Reset(); }},
                                           MissingPart{"WithoutYesButton", [](StartLaden& l) { l.jaKnopf.Reset(); }},
                                           MissingPart{"WithoutNoButton", [](StartLaden& l) { l.neinKnopf.Reset(); }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartLadenTest, WithoutARecentererTheQuestionIsStillAskedWhereTheSceneHasIt) {
    Build([](StartLaden& l) { l.recenterer.Reset(); });
    Step(kExactFrame);
    EXPECT_TRUE(log.Has(LogLevel::Warning,
                        "Startladen: Kein Recenterer zugewiesen — die Frage bleibt, wo die Szene sie hinstellt."));
    EXPECT_TRUE(scene.QuestionVisible());
}

TEST_F(StartLadenTest, WithoutASelectionRootTheSequenceEndsWithAnError) {
    Build([](StartLaden& l) {
        l.auswahlWurzel.Reset();
        // The missing selection matters only once the question is over, so the waiting time is cut
        // to 1 s and the run goes half a second beyond it.
        l.wartefrist = 1.0f;
    });
    RunFor(1.5, kExactFrame);
    EXPECT_TRUE(log.Has(LogLevel::Error, "Startladen: Keine Auswahl zugewiesen — der Startbildschirm bliebe leer."));
}

struct SchoolHolding {
    const char* name;
    int videos;
    bool asked;
};

class StartLadenSchoolHoldingTest : public StartLadenTest, public ::testing::WithParamInterface<SchoolHolding> {};

TEST_P(StartLadenSchoolHoldingTest, AsksOnlyWhenNotAllNineSchoolVideosAreOnTheHeadset) {
    // The videos have to lie in the store before the scene is built, as the sequence decides in
    // its first frame whether to ask.
    StoreSchoolVideos(GetParam().videos);
    Build();
    Step(kExactFrame);
    const bool asked = GetParam().asked;
    EXPECT_EQ(scene.QuestionVisible(), asked);
    EXPECT_EQ(scene.SelectionVisible(), !asked);
    EXPECT_EQ(log.Has(LogLevel::Info,
                      "Startladen: Die Schul-Videos liegen vollständig auf der Brille — es wird nicht gefragt."),
              !asked);
    // Holds for every row: either the question is still waiting for an answer, or there is nothing
    // left to load.
    EXPECT_FALSE(SchoolLoaded());
}

// Eight and nine videos mark the boundary: a single missing slot is enough for the question to be
// asked.
INSTANTIATE_TEST_SUITE_P(Holding, StartLadenSchoolHoldingTest,
                         ::testing::Values(SchoolHolding{"None", 0, true}, SchoolHolding{"EightOfNine", 8, true},
                                           SchoolHolding{"AllNine", 9, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace obl
