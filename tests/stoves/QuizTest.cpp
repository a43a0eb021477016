// The quizzes of stages 2 and 3: the panel at its time, an answer's frame,
// firework and disabled buttons, the feedback and explanation in their order
// over the muted video, and how each quiz's stage ends.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/stoves/GameManagerSeam.h"
#include "tests/stoves/TaskFixture.h"

namespace obl {
namespace {

// Plays the two quizzes through the fixture's scene: it runs the stages until a panel shows,
// presses an answer button, then steps the clock frame by frame. What happened is read back from
// the sounds heard with their times, the panel's objects, the current stage's index and the info
// log, where a finished stage leaves the line built here. Times count from the last
// OhrZuruecksetzen, so a test presses right after that reset when it compares absolute times. The
// parameterized suites cover the answers and the skip routine; the single tests cover the panels'
// timing, unanswered quizzes and overlapping presses.
std::string Beendet(int station) { return "Video of index " + std::to_string(station) + " is finished"; }

class QuizTest : public test::TaskTest {
protected:
    /// Builds the scene and waits until quiz `quiz`'s panel is shown.
    void BisZumQuiz(int quiz) {
        // Stage indices start at 0 and quiz n belongs to index n + 1, so quiz 1 is reached at
        // index 2 and quiz 2 at index 3. The reset at the end drops sounds heard on the way and
        // makes the panel's appearance time zero for what follows.
        Baue();
        BisStation(quiz + 1);
        ASSERT_TRUE(LaufeBisAufgabe());
        OhrZuruecksetzen();
    }
    // Like the selectors below, this takes 1 for quiz 1 and treats every other number as quiz 2.
    SceneObject& Tafel(int quiz) const { return *(quiz == 1 ? quiz1 : quiz2); }
    std::vector<xr::SimpleInteractable*>& Antworten(int quiz) { return quiz == 1 ? quiz1Antworten : quiz2Antworten; }
    Image& Rahmen(int quiz) const { return *(quiz == 1 ? quiz1Rahmen : quiz2Rahmen); }
    ParticleSystem& Feuerwerk(int quiz) const { return *(quiz == 1 ? quiz1Feuerwerk : quiz2Feuerwerk); }
    int Beendete(int station) const { return log.Count(LogLevel::Info, Beendet(station)); }
    /// Seconds from now until stage `station` has ended.
    double BisBeendet(int station) {
        const double start = Jetzt();
        // The result is dropped on purpose of the measurement: a stage that has not ended shows up
        // as a long duration, which the caller bounds. A stage whose line is already in the log
        // gives a duration of 0.
        HoereBis([this, station] { return Beendete(station) > 0; });
        return Jetzt() - start;
    }
};

TEST_F(QuizTest, EachPanelShowsAtItsTimeInFrontOfTheUserAndQuizTwoHidesQuizOne) {
    Baue();
    BisStation(2);
    EXPECT_FALSE(quiz1->activeSelf());
    ASSERT_TRUE(LaufeBisAufgabe());
    EXPECT_GE(Aktueller().time(), kAufgabenZeit);
    EXPECT_TRUE(quiz1->activeSelf());
    EXPECT_FALSE(quiz2->activeSelf());
    // Quiz 1 is left unanswered, so the move to index 3 comes without any answer. Its panel must
    // be gone by then, before quiz 2's own panel is due.
    SpringeVorsEnde(0.5);
    ASSERT_TRUE(LaufeBisStation(3));
    EXPECT_FALSE(quiz1->activeSelf()) << "an unanswered quiz 1 stays until quiz 2 begins";
    // The head turns before quiz 2's task is due, because the content is aligned when the panel
    // appears. A yaw of -90 degrees looks along -x, hence the expected forward of (-1, 0, 0).
    rig->CenterEyeAnchor()->SetPositionAndRotation({0.0f, 1.6f, 0.0f}, Quat::Euler(0, -90, 0));
    ASSERT_TRUE(LaufeBisAufgabe());
    EXPECT_TRUE(quiz2->activeSelf());
    test::ExpectNear(inhalt->forward(), {-1, 0, 0}, "recentred on the head");
}

// --- the answers ----------------------------------------------------------------------

struct AnswerCase {
    std::string name;
    int quiz;
    // Index into the quiz's list of answer buttons, counted from 0.
    int button;
    // Decides whether the firework is expected; the frame around the right answer is expected in
    // both cases.
    bool correct;
    /// The sounds in their order, each with its start after the press.
    std::vector<std::pair<std::string, double>> sounds;
    /// The one information line about the general feedback, if any.
    std::optional<std::string> logged;
};

class QuizAnswerTest : public QuizTest, public ::testing::WithParamInterface<AnswerCase> {};

// Checks both sides of each deadline: one frame before it nothing has changed, one frame later it
// has. The sounds are compared at the end, when the whole sequence has been heard.
TEST_P(QuizAnswerTest, AnAnswerMarksTheRightOneAndPlaysFeedbackThenExplanationOverTheMutedVideo) {
    const AnswerCase& c = GetParam();
    BisZumQuiz(c.quiz);
    const int stufe = Station();
    // Drops the lines of the earlier stages, so that the AudioSource lines collected below stem
    // from this answer alone.
    log.Clear();
    ASSERT_TRUE(Druecke(c.quiz, c.button));
    // The task counts as done at the press itself, before any feedback is shown or heard.
    EXPECT_FALSE(GameManagerSeam::_warteAufAufgabe(*gm));

    // The marking comes 0.25 s after the press. Until then the buttons stay enabled, which is what
    // lets a second press through in the test of quick presses below.
    Hoeren(0.25 - kFrame);
    EXPECT_FALSE(Rahmen(c.quiz).gameObject().activeSelf());
    EXPECT_TRUE(Antworten(c.quiz)[0]->enabled());
    Schritt();
    EXPECT_TRUE(Rahmen(c.quiz).gameObject().activeSelf());
    EXPECT_EQ(Feuerwerk(c.quiz).gameObject().activeSelf(), c.correct);
    for (xr::SimpleInteractable* a : Antworten(c.quiz)) {
        EXPECT_FALSE(a->enabled());
        EXPECT_FALSE(a->Select()) << "no further answers";
    }

    // The explanation is the last sound of each case, and the panel's 5 s run from its start, not
    // its end. For a right answer to quiz 1 that is 2.75 + 5 = 7.75 s after the press.
    const double erklaerung = c.sounds.back().second;
    Hoeren(erklaerung + 5.0 - Jetzt() - kFrame);
    EXPECT_TRUE(Tafel(c.quiz).activeSelf());
    Schritt();
    EXPECT_FALSE(Tafel(c.quiz).activeSelf()) << "hidden 5 s after the explanation started";

    ASSERT_EQ(Gehoert().size(), c.sounds.size());
    for (std::size_t i = 0; i < c.sounds.size(); ++i) {
        EXPECT_EQ(Gehoert()[i].ton, c.sounds[i].first) << i;
        // Half a frame of tolerance pins the start to one particular frame.
        EXPECT_NEAR(Gehoert()[i].sekunden, c.sounds[i].second, kFrame / 2) << c.sounds[i].first;
        EXPECT_TRUE(Gehoert()[i].videoStumm) << c.sounds[i].first;
    }
    std::vector<std::string> zeilen;
    for (const std::string& z : log.Messages(LogLevel::Info)) {
        if (z.find("(AudioSource)") != std::string::npos) {
            zeilen.push_back(z);
        }
    }
    // Quiz 1 logs its general feedback and quiz 2 logs none, so for quiz 2 the list must be empty.
    EXPECT_EQ(zeilen, c.logged ? std::vector<std::string>{*c.logged} : std::vector<std::string>{});
    // Quiz 1's explanation may already have ended its stage by now, so the index may have grown;
    // it must not have fallen back.
    EXPECT_GE(Station(), stufe);
}

// Clip lengths: general right 1 s, wrong 1.25 s; quiz 1 right 1.5 s, wrong 1.75 s.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuizAnswerTest,
    ::testing::Values(
        AnswerCase{"QuizOneRight",
                   1,
                   test::StovesHarness::kQuiz1Richtig,
                   true,
                   {{"QuizGeneralCorrect", 0.25}, {"Quiz1Correct", 1.25}, {"Quiz1Explanation", 2.75}},
                   "QuizGeneralCorrect (AudioSource)"},
        AnswerCase{"QuizOneWrong",
                   1,
                   0,
                   false,
                   {{"QuizGeneralIncorrect", 0.25}, {"Quiz1Incorrect", 1.5}, {"Quiz1Explanation", 3.25}},
                   "QuizGeneralIncorrect (AudioSource)"},
        AnswerCase{"QuizTwoRight",
                   2,
                   test::StovesHarness::kQuiz2Richtig,
                   true,
                   {{"QuizGeneralCorrect", 0.25}, {"Quiz2Explanation", 1.25}},
                   std::nullopt},
        AnswerCase{
            "QuizTwoWrong", 2, 2, false, {{"QuizGeneralIncorrect", 0.25}, {"Quiz2Explanation", 1.5}}, std::nullopt}),
    [](const auto& info) { return info.param.name; });

TEST_F(QuizTest, QuizTwosStageEndsAtItsVideosEndAndTheVideosSoundReturnsAfterTheExplanation) {
    BisZumQuiz(2);
    ASSERT_TRUE(Druecke(2, 1));
    // The wrong answer's general feedback runs from 0.25 s to 1.5 s, where the explanation starts;
    // the mute lasts until the explanation is over.
    const double still = 1.5 + tonlaengen.quiz2Explanation;
    Hoeren(still - kFrame);
    EXPECT_EQ(Videoton(), 0.0f);
    Hoeren(2 * kFrame);
    EXPECT_EQ(Videoton(), 1.0f);
    // Ten more seconds show that the end of the explanation does not end this stage, unlike quiz
    // 1's.
    Hoeren(10.0);
    EXPECT_EQ(Station(), 3);
    EXPECT_EQ(Beendete(3), 0);
    SpringeVorsEnde(0.25);
    // With the task answered, the video's end is the stage's end: 0.25 s remain, and no grace
    // period is added.
    EXPECT_LT(BisBeendet(3), 0.5);
}

// --- quiz 1's skip routine ----------------------------------------------------------------

struct SkipCase {
    std::string name;
    /// How long before the video's end the answer comes; none: at once.
    std::optional<double> beforeTheEnd;
    /// Whether the video stands on its still frame when the answer comes.
    bool stillFrame;
    /// The stage that ends when the explanation has played for its length.
    int endsAfterTheExplanation;
};

class QuizSkipTest : public QuizTest, public ::testing::WithParamInterface<SkipCase> {};

// The stage to end is the one current when the explanation starts, not the one in which the answer
// was given. The wrong answer is used throughout, so the explanation starts 3.25 s after the
// press.
TEST_P(QuizSkipTest, TheSkipRoutineEndsTheStageCurrentWhenTheExplanationStarts) {
    const SkipCase& c = GetParam();
    BisZumQuiz(1);
    if (c.beforeTheEnd) {
        SpringeVorsEnde(*c.beforeTheEnd);
    }
    if (c.stillFrame) {
        ASSERT_TRUE(HoereBis([this] { return !Aktueller().isPlaying(); }, 1.0));
    }
    OhrZuruecksetzen();
    ASSERT_TRUE(Druecke(1, 0));
    // For the still-frame case this also shows that the answer sets the halted video going again.
    EXPECT_TRUE(Aktueller().isPlaying()) << "the video runs on";
    ASSERT_TRUE(HoereBis([this] { return quiz1Explanation->isPlaying(); }, 5.0));
    const double erklaerung = Jetzt();
    EXPECT_EQ(Station(), c.endsAfterTheExplanation);
    HoereBis([&] { return Beendete(c.endsAfterTheExplanation) > 0; });
    EXPECT_NEAR(Jetzt() - erklaerung, tonlaengen.quiz1Explanation, kFrame / 2);
    EXPECT_EQ(Station(), c.endsAfterTheExplanation + 1);
    // Stage 2 ends exactly once in every case, whether by the skip routine or by its own video.
    EXPECT_EQ(Beendete(2), 1);
}

// Answered early, the video outlasts the 3.25 s and stage 2 is ended. With 1 s left, or from the
// still frame, the video finishes first, stage 3 is current when the explanation starts, and stage
// 3 is ended.
INSTANTIATE_TEST_SUITE_P(Cases, QuizSkipTest,
                         ::testing::Values(SkipCase{"AnsweredEarly", std::nullopt, false, 2},
                                           SkipCase{"AnsweredJustBeforeTheEnd", 1.0, false, 3},
                                           SkipCase{"AnsweredOnTheStillFrame", 0.5, true, 3}),
                         [](const auto& info) { return info.param.name; });

// --- left unanswered ---------------------------------------------------------------------

TEST_F(QuizTest, QuizTwoUnansweredHoldsTheStillFrameAndTheGracePeriodMovesOnWithThePanelShown) {
    BisZumQuiz(2);
    SpringeVorsEnde(0.5);
    ASSERT_TRUE(HoereBis([this] { return !Aktueller().isPlaying(); }, 1.0));
    // Stops one frame short of the grace period; the wait after it allows two frames for the
    // change.
    Hoeren(gm->standbildGnadenfristSekunden - kFrame);
    EXPECT_EQ(Station(), 3);
    EXPECT_FALSE(Aktueller().isPlaying());
    HoereBis([this] { return Station() == 4; }, 2 * kFrame);
    EXPECT_EQ(Station(), 4);
    EXPECT_TRUE(log.Has(LogLevel::Info,
                        "Standbild-Gnadenfrist für Station 3 abgelaufen, Aufgabe weiterhin offen — "
                        "schalte trotzdem weiter."));
    ASSERT_TRUE(LaufeBisStation(4));
    EXPECT_TRUE(quiz2->activeSelf());
    for (xr::SimpleInteractable* a : quiz2Antworten) {
        EXPECT_TRUE(a->enabled());
    }
    EXPECT_TRUE(Gehoert().empty());

    // A late answer still gets its feedback, and its explanation hides the panel.
    ASSERT_TRUE(Druecke(2, test::StovesHarness::kQuiz2Richtig));
    // The right answer's explanation starts at 0.25 + 1 = 1.25 s and hides the panel 5 s later;
    // one extra frame puts the check past that moment. The stage stays at 4, so a late answer to
    // quiz 2 skips nothing.
    Hoeren(1.25 + 5.0 + kFrame);
    EXPECT_EQ(GehoerteToene(), (std::vector<std::string>{"QuizGeneralCorrect", "Quiz2Explanation"}));
    EXPECT_FALSE(quiz2->activeSelf());
    EXPECT_EQ(Station(), 4);
}

TEST_F(QuizTest, PressesWithinAQuarterSecondEachGetTheirFeedbackTheLaterSoundsReplacingTheEarlier) {
    BisZumQuiz(1);
    ASSERT_TRUE(Druecke(1, test::StovesHarness::kQuiz1Richtig));
    Schritt();
    ASSERT_TRUE(Druecke(1, 0));
    // The second press came one frame after the first, so this wait ends at 0.25 s + one frame
    // after the first press, and both feedbacks have started.
    Hoeren(0.25);
    // The wrong answer's routine came last and hid the firework again.
    EXPECT_FALSE(quiz1Feuerwerk->gameObject().activeSelf());
    EXPECT_EQ(GehoerteToene(), (std::vector<std::string>{"QuizGeneralCorrect", "QuizGeneralIncorrect"}));
    EXPECT_FALSE(quizGeneralCorrect->isPlaying());
}

}  // namespace
}  // namespace obl
