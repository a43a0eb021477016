// The stick tasks in the stoves scene: three sticks into the basket at
// stage 0, three into the fire at stage 1, the praise, the reminders and the
// stacking of stray sticks between the two.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/stoves/GameManagerSeam.h"
#include "tests/stoves/TaskFixture.h"

namespace obl {
namespace {

using test::kExactFrame;

using Counts = std::vector<int>;
using Names = std::vector<std::string>;

// The Info text by which the tests recognise that a stage's video is over, so Ended(0) gives
// "Video of index 0 is finished".
std::string Ended(int station) { return "Video of index " + std::to_string(station) + " is finished"; }

class StickTaskTest : public test::TaskTest {
protected:
    /// Builds the scene and waits for the basket task, with the zones'
    /// counts recorded from then on.
    void RunToBasket() {
        Build();
        ASSERT_TRUE(RunToStage(0));
        ASSERT_TRUE(RunToTask());
        // Subscribed only after Build, because every build of the scene sets the counter pointers
        // anew. This subscription is also the one listener that Listener() subtracts.
        _subscriptions.push_back(
            basketCounter->StickCountChanged()->Subscribe([this](int n) { basketCounts.push_back(n); }));
        _subscriptions.push_back(
            fireplaceCounter->StickCountChanged()->Subscribe([this](int n) { fireCounts.push_back(n); }));
        // Cleared last, so that Heard()[0] in a test is the first sound after the task was shown.
        ResetEar();
    }
    /// Listeners on a zone other than the test's own.
    static std::size_t Listener(StickCounter& zone) { return zone.StickCountChanged()->Count() - 1; }
    // Tests wait for this to rise above 0 to catch the moment a stage ends, and compare it with 1
    // to show that it ended just once.
    int FinishedCount(int station) const { return log.Count(LogLevel::Info, Ended(station)); }

    // Every count the zone reported since RunToBasket, in order, so a stick taken out shows as a
    // falling number and not as a missing entry.
    Counts basketCounts;
    Counts fireCounts;

private:
    std::vector<Subscription> _subscriptions;
};

TEST_F(StickTaskTest, TheBasketTaskShowsAtItsTimeWithItsSticksInFrontOfTheUser) {
    Build();
    ASSERT_TRUE(RunToStage(0));
    // The head moves and turns after the stage has started. A yaw of 90 degrees turns forward from
    // +z to +x, so the {1, 0, 0} expected below needs a recentring that happens after this move.
    rig->CenterEyeAnchor()->SetPositionAndRotation({2.0f, 1.6f, 0.0f}, Quat::Euler(0, 90, 0));
    // Stops one frame short of the task time, with the basket still hidden. RunToTask then gets
    // two frames, which pins the appearance to 5 s of video time from both sides.
    ASSERT_TRUE(RunUntilWithin([this] { return Current().time() >= kTaskTime - kExactFrame; }));
    EXPECT_FALSE(basketCounter->gameObject().activeSelf());
    ASSERT_TRUE(RunToTask(2 * kExactFrame));
    EXPECT_GE(Current().time(), kTaskTime);
    EXPECT_TRUE(basketCounter->gameObject().activeSelf());
    for (Stick* s : allSticks) {
        EXPECT_TRUE(s->gameObject().activeSelf()) << s->gameObject().Name();
    }
    EXPECT_FALSE(fireplaceCounter->gameObject().activeSelf());
    test::ExpectNear(inhalt->forward(), {1, 0, 0}, "recentred on the head");
    // The raw count is used because this test does not go through RunToBasket and has no listener
    // of its own; the 1 is the sequence's.
    EXPECT_EQ(basketCounter->StickCountChanged()->Count(), 1u);
}

TEST_F(StickTaskTest, ThreeSticksOneAfterAnotherAnnounceOneTwoThreeAndThePraiseEndsTheStage) {
    RunToBasket();
    IntoTheBasket(0);
    IntoTheBasket(1);
    EXPECT_TRUE(GameManagerSeam::_warteAufAufgabe(*gm));
    EXPECT_FALSE(superAudio->isPlaying());
    IntoTheBasket(2);
    EXPECT_EQ(basketCounts, (Counts{1, 2, 3}));
    for (const char* name : {"Stick1 (Stick) added", "Stick2 (Stick) added", "Stick3 (Stick) added"}) {
        EXPECT_TRUE(log.Has(LogLevel::Info, name)) << name;
    }
    EXPECT_FALSE(GameManagerSeam::_warteAufAufgabe(*gm));
    // The sequence has let go of the zone once the task is done, so later counts cannot complete
    // it a second time.
    EXPECT_EQ(Listener(*basketCounter), 0u);
    ASSERT_EQ(Heard().size(), 1u);
    EXPECT_EQ(Heard()[0].soundName, "Super");
    EXPECT_TRUE(Heard()[0].videoMuted);

    const double praise = Heard()[0].startedAt;
    ListenUntil([this] { return FinishedCount(0) > 0; });
    // The stage ends when the praise has played its length (3 s by default), to within half a
    // frame, measured from the start of the sound and not from the third stick.
    EXPECT_NEAR(Now() - praise, soundLengths.super, kExactFrame / 2);
    EXPECT_EQ(CurrentStage(), 1);
}

TEST_F(StickTaskTest, AStickTakenOutDropsTheCountAndOnlyThreeAgainCompletes) {
    RunToBasket();
    IntoTheBasket(0);
    IntoTheBasket(1);
    OutOfTheBasket(0);
    EXPECT_EQ(basketCounts, (Counts{1, 2, 1}));
    EXPECT_TRUE(GameManagerSeam::_warteAufAufgabe(*gm));
    IntoTheBasket(3);
    EXPECT_TRUE(GameManagerSeam::_warteAufAufgabe(*gm));
    IntoTheBasket(0);
    // Stick 3 brings the count back to 2 and stick 0, the one taken out before, to 3: a returning
    // stick counts again.
    EXPECT_EQ(basketCounts, (Counts{1, 2, 1, 2, 3}));
    EXPECT_FALSE(GameManagerSeam::_warteAufAufgabe(*gm));
    EXPECT_EQ(HeardSounds(), Names{"Super"});
}

TEST_F(StickTaskTest, ThreeAgainAfterTheTaskIsDoneChangesNothing) {
    RunToBasket();
    for (int i : {0, 1, 2}) {
        IntoTheBasket(i);
    }
    const double praise = Heard().at(0).startedAt;
    OutOfTheBasket(1);
    IntoTheBasket(1);
    EXPECT_EQ(basketCounts, (Counts{1, 2, 3, 2, 3}));
    EXPECT_EQ(HeardSounds(), Names{"Super"});
    EXPECT_NEAR(superAudio->time(), Now() - praise, 2 * kExactFrame) << "the praise was not started again";
    ListenUntil([this] { return FinishedCount(0) > 0; });
    EXPECT_NEAR(Now() - praise, soundLengths.super, kExactFrame / 2);
    // A further second of listening gives a second end of the stage time to show up in the log
    // before the count is checked.
    ListenFor(1.0);
    EXPECT_EQ(FinishedCount(0), 1);
}

// --- the reminders ---------------------------------------------------------------------

TEST_F(StickTaskTest, TheBasketReminderComesTwentySecondsOfVideoTimeAfterTheTaskWasShown) {
    RunToBasket();
    // Measured in video time: 5 s until the task is shown plus 20 s, so 25 s into the clip.
    const float due = kTaskTime + 20.0f;
    ASSERT_TRUE(ListenUntil([&] { return Current().time() >= due - kExactFrame; }));
    EXPECT_TRUE(Heard().empty());
    ASSERT_TRUE(ListenUntil([this] { return !Heard().empty(); }, 2 * kExactFrame));
    EXPECT_GE(Current().time(), due);
    EXPECT_EQ(HeardSounds(), Names{"ReminderBasket"});
    EXPECT_TRUE(Heard()[0].videoMuted);
    EXPECT_TRUE(GameManagerSeam::_warteAufAufgabe(*gm));
}

TEST_F(StickTaskTest, TheBasketReminderReplacesThePraiseButTheStageEndsAfterThePraisesLength) {
    RunToBasket();
    // Done 1.5 s before the reminder is due; the praise lasts 3 s.
    ASSERT_TRUE(ListenUntil([this] { return Current().time() >= kTaskTime + 20.0f - 1.5f; }));
    for (int i : {0, 1, 2}) {
        IntoTheBasket(i);
    }
    const double praise = Heard().at(0).startedAt;
    // The reminder is due within 1.5 s, so 2 s are enough to hear it cut in on the praise.
    ASSERT_TRUE(ListenUntil([this] { return Heard().size() == 2; }, 2.0));
    EXPECT_EQ(HeardSounds(), (Names{"Super", "ReminderBasket"}));
    EXPECT_FALSE(superAudio->isPlaying());
    EXPECT_TRUE(reminderAudioBasket->isPlaying());
    EXPECT_EQ(CurrentStage(), 0);
    ListenUntil([this] { return FinishedCount(0) > 0; });
    // The end still counts from the start of the praise, although the praise has been silenced and
    // the reminder may still be sounding.
    EXPECT_NEAR(Now() - praise, soundLengths.super, kExactFrame / 2);
}

TEST_F(StickTaskTest, TheBasketReminderNeverComesWhenTheVideoStopsBeforeItsTime) {
    // Must come before RunToBasket, since the build copies the timings into the GameManager. The
    // task now opens 10 s before kVideoLength, which puts the reminder 10 s past it.
    routinesTimings[0] = static_cast<float>(kVideoLength) - 10.0f;
    RunToBasket();
    ListenUntil([this] { return CurrentStage() == 1; });
    EXPECT_TRUE(log.Has(LogLevel::Info,
                        "Standbild-Gnadenfrist für Station 0 abgelaufen, Aufgabe weiterhin offen — "
                        "schalte trotzdem weiter."));
    EXPECT_TRUE(Heard().empty());
}

TEST_F(StickTaskTest, TheFireReminderPlaysTheMomentTheFireTaskIsShown) {
    RunToBasket();
    ListenToStage(1);
    ResetEar();
    // Waits for the open flag alone: the reminder must already have been heard by then, without
    // the basket task's 20 s delay.
    ASSERT_TRUE(ListenUntil([this] { return GameManagerSeam::_warteAufAufgabe(*gm); }));
    EXPECT_EQ(HeardSounds(), Names{"ReminderFire"});
    EXPECT_TRUE(Heard()[0].videoMuted);
    EXPECT_TRUE(fireplaceCounter->gameObject().activeSelf());
    EXPECT_TRUE(basketCounter->gameObject().activeSelf());
}

// --- stage 1 --------------------------------------------------------------------------

struct StackCase {
    std::string name;
    // Indices into allSticks, 0 to 5. Fewer than three leave the basket task open.
    std::set<int> inTheBasket;
};

class StickStackTest : public StickTaskTest, public ::testing::WithParamInterface<StackCase> {};

TEST_P(StickStackTest, AtStageOneEveryStickTheBasketDoesNotHoldIsStackedAboveItAndAllAreHidden) {
    RunToBasket();
    std::vector<Vec3> before;
    for (int i : GetParam().inTheBasket) {
        IntoTheBasket(i);
    }
    // Recorded after the carrying, so a stick in the basket is expected to stay exactly where it
    // was put down.
    for (Stick* s : allSticks) {
        before.push_back(s->transform().position());
    }
    if (GetParam().inTheBasket.size() < 3) {
        SkipToBeforeTheEnd(0.5);  // the grace period then ends the stage
    }
    // The sequence's listener on the fire zone marks stage 1 as set up while its task is not yet
    // shown, the span in which the sticks are stacked but hidden.
    ASSERT_TRUE(RunUntilWithin([this] { return Listener(*fireplaceCounter) == 1; }));
    EXPECT_EQ(Listener(*basketCounter), 0u);
    EXPECT_FALSE(basketCounter->gameObject().activeSelf());
    for (int i = 0; i < kSticks; ++i) {
        const Stick& s = *allSticks[static_cast<std::size_t>(i)];
        EXPECT_FALSE(s.gameObject().activeSelf()) << i;
        // The height follows the stick's own index, not the number of strays: stick 0 lies 0.10
        // above the basket and stick 5 at 0.10 + 5 * 0.05 = 0.35. With only stick 1 in the basket,
        // the place at 0.15 stays empty.
        const Vec3 want = GetParam().inTheBasket.contains(i)
                              ? before[static_cast<std::size_t>(i)]
                              : Basket() + Vec3{0.0f, 0.1f + 0.05f * static_cast<float>(i), 0.0f};
        test::ExpectNear(s.transform().position(), want, s.gameObject().Name().c_str());
    }

    ASSERT_TRUE(RunToTask());
    for (Stick* s : allSticks) {
        EXPECT_TRUE(s->gameObject().activeSelf()) << s->gameObject().Name();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StickStackTest,
                         ::testing::Values(StackCase{"AfterACompletedBasketTask", {0, 2, 4}},
                                           StackCase{"AfterTheGracePeriod", {1}}, StackCase{"WithAnEmptyBasket", {}}),
                         [](const auto& info) { return info.param.name; });

TEST_F(StickTaskTest, ThreeSticksIntoTheFireVanishInFlameAndThePraiseEndsTheStage) {
    RunToBasket();
    ListenToStage(1);
    ASSERT_TRUE(RunToTask());
    ResetEar();
    for (int i : {5, 0, 3}) {
        Carry(i, Fire(), 40);
        EXPECT_FALSE(allSticks[static_cast<std::size_t>(i)]->gameObject().activeSelf()) << i;
    }
    EXPECT_EQ(flames->bursts(), 3u);
    // The count keeps rising although each burnt stick is deactivated: vanishing in the flames
    // does not count as leaving the zone.
    EXPECT_EQ(fireCounts, (Counts{1, 2, 3}));
    EXPECT_FALSE(GameManagerSeam::_warteAufAufgabe(*gm));
    EXPECT_EQ(Listener(*fireplaceCounter), 0u);
    ASSERT_EQ(HeardSounds(), Names{"Super"});
    EXPECT_TRUE(Heard()[0].videoMuted);
    const double praise = Heard()[0].startedAt;
    ListenUntil([this] { return FinishedCount(1) > 0; });
    EXPECT_NEAR(Now() - praise, soundLengths.super, kExactFrame / 2);
}

TEST_F(StickTaskTest, AnOpenFireTaskIsClearedAwayWhenQuizOneBegins) {
    // Set before the build, which creates the clips from these lengths. At the default 2.5 s the
    // sound would end by itself and the check below would prove nothing.
    soundLengths.reminderFire = 200.0f;  // still sounding when quiz 1 begins
    RunToBasket();
    ListenToStage(1);
    ASSERT_TRUE(RunToTask());
    // A single stick leaves the task open, so the stage ends by running out of video and not
    // through the praise.
    Carry(2, Fire(), 40);
    ASSERT_TRUE(reminderAudioFire->isPlaying());
    SkipToBeforeTheEnd(0.5);
    ASSERT_TRUE(RunToStage(2));
    EXPECT_FALSE(reminderAudioFire->isPlaying());
    EXPECT_EQ(Listener(*fireplaceCounter), 0u);
    for (const SceneObject* o : {&basketCounter->gameObject(), &fireplaceCounter->gameObject()}) {
        EXPECT_FALSE(o->activeSelf()) << o->Name();
    }
    for (Stick* s : allSticks) {
        EXPECT_FALSE(s->gameObject().activeSelf()) << s->gameObject().Name();
    }
    // The zone's list outlives the task: the burnt stick is still counted.
    EXPECT_EQ(fireplaceCounter->sticks.size(), 1u);
}

}  // namespace
}  // namespace obl
