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

using test::kExactFrame;

// Drives the stoves sequence through its two quiz stages frame by frame and checks what a press
// sets off: the frame, the firework, the sounds and the way the stage ends. The fixture's helpers
// bring the scene to a quiz panel and restart the listening there, so times in the tests count
// from the press. Stage ends are read from the information log, by the exact text built here. Two
// parameterised suites cover the answers and quiz 1's skip routine; single tests cover quiz 2's
// stage end, a missing answer and two quick presses.
std::string Ended(int station) { return "Video of index " + std::to_string(station) + " is finished"; }

class QuizTest : public test::TaskTest {
protected:
    /// Builds the scene and waits until quiz `quiz`'s panel is shown.
    void RunToQuiz(int quiz) {
        Build();
        // Quiz 1 belongs to stage 2 and quiz 2 to stage 3.
        ListenToStage(quiz + 1);
        ASSERT_TRUE(RunToTask());
        // Comes last, so that sounds and times from the way here don't count towards the answer.
        ResetEar();
    }
    SceneObject& Panel(int quiz) const { return *(quiz == 1 ? quiz1 : quiz2); }
    std::vector<xr::SimpleInteractable*>& Answers(int quiz) { return quiz == 1 ? quiz1Answers : quiz2Answers; }
    Image& Frame(int quiz) const { return *(quiz == 1 ? quiz1Frame : quiz2Frame); }
    ParticleSystem& Fireworks(int quiz) const { return *(quiz == 1 ? quiz1Fireworks : quiz2Fireworks); }
    int FinishedCount(int station) const { return log.Count(LogLevel::Info, Ended(station)); }
    /// Seconds from now until stage `station` has ended.
    double RunToStageEnd(int station) {
        const double start = Now();
        // The result of the wait is not checked here, so a caller has to bound the returned time.
        ListenUntil([this, station] { return FinishedCount(station) > 0; });
        return Now() - start;
    }
};

TEST_F(QuizTest, EachPanelShowsAtItsTimeInFrontOfTheUserAndQuizTwoHidesQuizOne) {
    Build();
    ListenToStage(2);
    EXPECT_FALSE(quiz1->activeSelf());
    ASSERT_TRUE(RunToTask());
    EXPECT_GE(Current().time(), kTaskTime);
    EXPECT_TRUE(quiz1->activeSelf());
    EXPECT_FALSE(quiz2->activeSelf());
    SkipToBeforeTheEnd(0.5);
    ASSERT_TRUE(RunToStage(3));
    EXPECT_FALSE(quiz1->activeSelf()) << "an unanswered quiz 1 stays until quiz 2 begins";
    // Turned before the panel is due, since the content is aligned with the head as it appears:
    // -90 degrees about the vertical axis turns forward from +z to -x.
    rig->CenterEyeAnchor()->SetPositionAndRotation({0.0f, 1.6f, 0.0f}, Quat::Euler(0, -90, 0));
    ASSERT_TRUE(RunToTask());
    EXPECT_TRUE(quiz2->activeSelf());
    test::ExpectNear(inhalt->forward(), {-1, 0, 0}, "recentred on the head");
}

// --- the answers ----------------------------------------------------------------------

struct AnswerCase {
    // Becomes part of the test's name, so it must be unique and hold only characters GoogleTest
    // accepts there.
    std::string name;
    int quiz;
    int button;
    // Decides only whether the firework is expected; the sounds are listed separately.
    bool correct;
    /// The sounds in their order, each with its start after the press.
    std::vector<std::pair<std::string, double>> sounds;
    /// The one information line about the general feedback, if any.
    std::optional<std::string> logged;
};

class QuizAnswerTest : public QuizTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(QuizAnswerTest, AnAnswerMarksTheRightOneAndPlaysFeedbackThenExplanationOverTheMutedVideo) {
    const AnswerCase& c = GetParam();
    RunToQuiz(c.quiz);
    const int stage = CurrentStage();
    // Leaves only lines logged from the press on for the comparison at the end.
    log.Clear();
    ASSERT_TRUE(Press(c.quiz, c.button));
    // Checked before another frame runs: the press itself ends the wait for the task, not the
    // routine that follows a quarter second later.
    EXPECT_FALSE(GameManagerSeam::_warteAufAufgabe(*gm));

    // Stops one frame short of the quarter second, so that the next step pins the change to its
    // exact frame.
    ListenFor(0.25 - kExactFrame);
    EXPECT_FALSE(Frame(c.quiz).gameObject().activeSelf());
    // Until the quarter second is over the buttons still take presses.
    EXPECT_TRUE(Answers(c.quiz)[0]->enabled());
    StepListening();
    EXPECT_TRUE(Frame(c.quiz).gameObject().activeSelf());
    EXPECT_EQ(Fireworks(c.quiz).gameObject().activeSelf(), c.correct);
    for (xr::SimpleInteractable* a : Answers(c.quiz)) {
        EXPECT_FALSE(a->enabled());
        EXPECT_FALSE(a->Select()) << "no further answers";
    }

    const double explanation = c.sounds.back().second;
    // The time already spent is taken off. For QuizOneRight the explanation starts at 2.75 s, so
    // the panel has to go at 7.75 s and is still there one frame earlier.
    ListenFor(explanation + 5.0 - Now() - kExactFrame);
    EXPECT_TRUE(Panel(c.quiz).activeSelf());
    StepListening();
    EXPECT_FALSE(Panel(c.quiz).activeSelf()) << "hidden 5 s after the explanation started";

    // Fatal, because the loop below indexes both lists by the same count.
    ASSERT_EQ(Heard().size(), c.sounds.size());
    for (std::size_t i = 0; i < c.sounds.size(); ++i) {
        EXPECT_EQ(Heard()[i].soundName, c.sounds[i].first) << i;
        // Half a frame of tolerance accepts only the intended frame.
        EXPECT_NEAR(Heard()[i].startedAt, c.sounds[i].second, kExactFrame / 2) << c.sounds[i].first;
        EXPECT_TRUE(Heard()[i].videoMuted) << c.sounds[i].first;
    }
    std::vector<std::string> lines;
    for (const std::string& z : log.Messages(LogLevel::Info)) {
        if (z.find("(AudioSource)") != std::string::npos) {
            lines.push_back(z);
        }
    }
    // Comparing whole lists also fails on a surplus line; quiz 2's cases expect none.
    EXPECT_EQ(lines, c.logged ? std::vector<std::string>{*c.logged} : std::vector<std::string>{});
    EXPECT_GE(CurrentStage(), stage);
}

// Clip lengths: general right 1 s, wrong 1.25 s; quiz 1 right 1.5 s, wrong 1.75 s.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuizAnswerTest,
    ::testing::Values(
        AnswerCase{"QuizOneRight",
                   1,
                   test::StovesHarness::kQuiz1Right,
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
                   test::StovesHarness::kQuiz2Right,
                   true,
                   {{"QuizGeneralCorrect", 0.25}, {"Quiz2Explanation", 1.25}},
                   std::nullopt},
        AnswerCase{
            "QuizTwoWrong", 2, 2, false, {{"QuizGeneralIncorrect", 0.25}, {"Quiz2Explanation", 1.5}}, std::nullopt}),
    [](const auto& info) { return info.param.name; });

TEST_F(QuizTest, QuizTwosStageEndsAtItsVideosEndAndTheVideosSoundReturnsAfterTheExplanation) {
    RunToQuiz(2);
    ASSERT_TRUE(Press(2, 1));
    // The explanation starts at 1.5 s, after the 0.25 s delay and the wrong answer's 1.25 s of
    // feedback; the mute lasts until it has played out.
    const double still = 1.5 + soundLengths.quiz2Explanation;
    ListenFor(still - kExactFrame);
    EXPECT_EQ(VideoVolume(), 0.0f);
    ListenFor(2 * kExactFrame);
    EXPECT_EQ(VideoVolume(), 1.0f);
    // Ten more seconds without a stage end show that quiz 2's explanation doesn't cut its stage
    // short.
    ListenFor(10.0);
    EXPECT_EQ(CurrentStage(), 3);
    EXPECT_EQ(FinishedCount(3), 0);
    SkipToBeforeTheEnd(0.25);
    EXPECT_LT(RunToStageEnd(3), 0.5);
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

// Button 0 is a wrong answer, so the explanation starts 0.25 + 1.25 + 1.75 = 3.25 s after the
// press. If the video ends within that time, stage 3 is already current and is the one cut off.
TEST_P(QuizSkipTest, TheSkipRoutineEndsTheStageCurrentWhenTheExplanationStarts) {
    const SkipCase& c = GetParam();
    RunToQuiz(1);
    if (c.beforeTheEnd) {
        SkipToBeforeTheEnd(*c.beforeTheEnd);
    }
    if (c.stillFrame) {
        ASSERT_TRUE(ListenUntil([this] { return !Current().isPlaying(); }, 1.0));
    }
    ResetEar();
    ASSERT_TRUE(Press(1, 0));
    EXPECT_TRUE(Current().isPlaying()) << "the video runs on";
    ASSERT_TRUE(ListenUntil([this] { return quiz1Explanation->isPlaying(); }, 5.0));
    const double explanation = Now();
    EXPECT_EQ(CurrentStage(), c.endsAfterTheExplanation);
    ListenUntil([&] { return FinishedCount(c.endsAfterTheExplanation) > 0; });
    EXPECT_NEAR(Now() - explanation, soundLengths.quiz1Explanation, kExactFrame / 2);
    EXPECT_EQ(CurrentStage(), c.endsAfterTheExplanation + 1);
    // Stage 2 ends exactly once, whether by its video or by the skip routine.
    EXPECT_EQ(FinishedCount(2), 1);
}

// Only the early answer leaves more than 3.25 s of video, so only there does stage 2 itself end
// with the explanation.
INSTANTIATE_TEST_SUITE_P(Cases, QuizSkipTest,
                         ::testing::Values(SkipCase{"AnsweredEarly", std::nullopt, false, 2},
                                           SkipCase{"AnsweredJustBeforeTheEnd", 1.0, false, 3},
                                           SkipCase{"AnsweredOnTheStillFrame", 0.5, true, 3}),
                         [](const auto& info) { return info.param.name; });

// --- left unanswered ---------------------------------------------------------------------

TEST_F(QuizTest, QuizTwoUnansweredHoldsTheStillFrameAndTheGracePeriodMovesOnWithThePanelShown) {
    RunToQuiz(2);
    SkipToBeforeTheEnd(0.5);
    ASSERT_TRUE(ListenUntil([this] { return !Current().isPlaying(); }, 1.0));
    // Counted from the frame in which the video stopped; the stage must hold until one frame
    // before the period is over.
    ListenFor(gm->standbildGnadenfristSekunden - kExactFrame);
    EXPECT_EQ(CurrentStage(), 3);
    EXPECT_FALSE(Current().isPlaying());
    ListenUntil([this] { return CurrentStage() == 4; }, 2 * kExactFrame);
    EXPECT_EQ(CurrentStage(), 4);
    EXPECT_TRUE(log.Has(LogLevel::Info,
                        "Standbild-Gnadenfrist für Station 3 abgelaufen, Aufgabe weiterhin offen — "
                        "schalte trotzdem weiter."));
    ASSERT_TRUE(RunToStage(4));
    EXPECT_TRUE(quiz2->activeSelf());
    // Only an answer disables the buttons, so they outlast their stage.
    for (xr::SimpleInteractable* a : quiz2Answers) {
        EXPECT_TRUE(a->enabled());
    }
    EXPECT_TRUE(Heard().empty());

    // A late answer still gets its feedback, and its explanation hides the panel.
    ASSERT_TRUE(Press(2, test::StovesHarness::kQuiz2Right));
    // The right answer's explanation starts at 0.25 + 1 = 1.25 s and hides the panel 5 s later;
    // the extra frame steps past that moment.
    ListenFor(1.25 + 5.0 + kExactFrame);
    EXPECT_EQ(HeardSounds(), (std::vector<std::string>{"QuizGeneralCorrect", "Quiz2Explanation"}));
    EXPECT_FALSE(quiz2->activeSelf());
    // The late answer must not move the sequence on from the stage it has reached.
    EXPECT_EQ(CurrentStage(), 4);
}

TEST_F(QuizTest, PressesWithinAQuarterSecondEachGetTheirFeedbackTheLaterSoundsReplacingTheEarlier) {
    RunToQuiz(1);
    ASSERT_TRUE(Press(1, test::StovesHarness::kQuiz1Right));
    // One frame between the presses puts the two routines one frame apart, both inside the quarter
    // second in which buttons still react.
    StepListening();
    ASSERT_TRUE(Press(1, 0));
    ListenFor(0.25);
    // The wrong answer's routine came last and hid the firework again.
    EXPECT_FALSE(quiz1Fireworks->gameObject().activeSelf());
    EXPECT_EQ(HeardSounds(), (std::vector<std::string>{"QuizGeneralCorrect", "QuizGeneralIncorrect"}));
    // The right answer's sound lasts 1 s and began only a frame before the other, so it is silent
    // only because it was stopped.
    EXPECT_FALSE(quizGeneralCorrect->isPlaying());
}

}  // namespace
}  // namespace obl
