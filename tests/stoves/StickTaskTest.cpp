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

using Counts = std::vector<int>;
using Names = std::vector<std::string>;

// Builds the finish message for one stage. Beendete looks for exactly this text in the log, so a
// change of wording in the log line needs the same change here.
std::string Beendet(int station) { return "Video of index " + std::to_string(station) + " is finished"; }

// Records the numbers each counting zone announces, so a test can compare the whole course of a
// count instead of its last value alone. The recording starts in BisZumKorb; a test that only
// calls Baue has no listener of its own on the zones.
class StickTaskTest : public test::TaskTest {
protected:
    /// Builds the scene and waits for the basket task, with the zones'
    /// counts recorded from then on.
    void BisZumKorb() {
        // The zones are new with each build of the scene, so the subscriptions below have to come
        // after this. A failed ASSERT here leaves only this helper, and the calling test goes on
        // with the state reached so far.
        Baue();
        ASSERT_TRUE(LaufeBisStation(0));
        ASSERT_TRUE(LaufeBisAufgabe());
        // This one listener per zone is what Zuhoerer subtracts. Without it a zone nobody listens
        // to would give 0 - 1, which wraps to a huge unsigned number.
        _abos.push_back(korb->StickCountChanged()->Subscribe([this](int n) { korbZaehlt.push_back(n); }));
        _abos.push_back(feuerstelle->StickCountChanged()->Subscribe([this](int n) { feuerZaehlt.push_back(n); }));
        OhrZuruecksetzen();
    }
    /// Listeners on a zone other than the test's own.
    static std::size_t Zuhoerer(StickCounter& zone) { return zone.StickCountChanged()->Count() - 1; }
    // Counting instead of merely searching lets a test wait for the end of a stage with > 0 and
    // also prove with == 1 that it ended only once.
    int Beendete(int station) const { return log.Count(LogLevel::Info, Beendet(station)); }

    // One entry per announced change since the basket task was shown: two sticks in and one out
    // again give {1, 2, 1}.
    Counts korbZaehlt;
    Counts feuerZaehlt;

private:
    // Declared after the two vectors its callbacks write to, and therefore destroyed before them.
    std::vector<Subscription> _abos;
};

TEST_F(StickTaskTest, TheBasketTaskShowsAtItsTimeWithItsSticksInFrontOfTheUser) {
    Baue();
    ASSERT_TRUE(LaufeBisStation(0));
    // The head turns by 90° after the scene was built, from +Z to +X. Only a recentring when the
    // task is shown can make the content's forward {1, 0, 0}.
    rig->CenterEyeAnchor()->SetPositionAndRotation({2.0f, 1.6f, 0.0f}, Quat::Euler(0, 90, 0));
    // Stops at most one frame short of the task's time, at 5 - 1/64 s, where the basket must still
    // be hidden. The next wait allows just two frames for it to appear.
    ASSERT_TRUE(LaufeBis([this] { return Aktueller().time() >= kAufgabenZeit - kFrame; }));
    EXPECT_FALSE(korb->gameObject().activeSelf());
    ASSERT_TRUE(LaufeBisAufgabe(2 * kFrame));
    EXPECT_GE(Aktueller().time(), kAufgabenZeit);
    EXPECT_TRUE(korb->gameObject().activeSelf());
    for (Stick* s : stoecke) {
        EXPECT_TRUE(s->gameObject().activeSelf()) << s->gameObject().Name();
    }
    EXPECT_FALSE(feuerstelle->gameObject().activeSelf());
    test::ExpectNear(inhalt->forward(), {1, 0, 0}, "recentred on the head");
    // Counted directly and not with Zuhoerer, because this test skips BisZumKorb: the single
    // listener is the task's own.
    EXPECT_EQ(korb->StickCountChanged()->Count(), 1u);
}

TEST_F(StickTaskTest, ThreeSticksOneAfterAnotherAnnounceOneTwoThreeAndThePraiseEndsTheStage) {
    BisZumKorb();
    InDenKorb(0);
    InDenKorb(1);
    // Two sticks must neither close the task nor start the praise; both are checked before the
    // third goes in.
    EXPECT_TRUE(GameManagerSeam::_warteAufAufgabe(*gm));
    EXPECT_FALSE(superAudio->isPlaying());
    InDenKorb(2);
    EXPECT_EQ(korbZaehlt, (Counts{1, 2, 3}));
    for (const char* name : {"Stick1 (Stick) added", "Stick2 (Stick) added", "Stick3 (Stick) added"}) {
        EXPECT_TRUE(log.Has(LogLevel::Info, name)) << name;
    }
    EXPECT_FALSE(GameManagerSeam::_warteAufAufgabe(*gm));
    // The task has taken its listener off the basket on completion, so later changes of the count
    // no longer reach it.
    EXPECT_EQ(Zuhoerer(*korb), 0u);
    ASSERT_EQ(Gehoert().size(), 1u);
    EXPECT_EQ(Gehoert()[0].ton, "Super");
    EXPECT_TRUE(Gehoert()[0].videoStumm);

    const double lob = Gehoert()[0].sekunden;
    HoereBis([this] { return Beendete(0) > 0; });
    // The praise of 3 s spans 192 frames of 1/64 s. With half a frame of tolerance, an end one
    // frame early or late already fails.
    EXPECT_NEAR(Jetzt() - lob, tonlaengen.super, kFrame / 2);
    EXPECT_EQ(Station(), 1);
}

TEST_F(StickTaskTest, AStickTakenOutDropsTheCountAndOnlyThreeAgainCompletes) {
    BisZumKorb();
    InDenKorb(0);
    InDenKorb(1);
    AusDemKorb(0);
    EXPECT_EQ(korbZaehlt, (Counts{1, 2, 1}));
    EXPECT_TRUE(GameManagerSeam::_warteAufAufgabe(*gm));
    // Stick 3 is the third different stick to go in, but stick 0 is out, so the count is only 2
    // and the task stays open. What matters is how many lie in the basket, not how many ever
    // entered.
    InDenKorb(3);
    EXPECT_TRUE(GameManagerSeam::_warteAufAufgabe(*gm));
    InDenKorb(0);
    EXPECT_EQ(korbZaehlt, (Counts{1, 2, 1, 2, 3}));
    EXPECT_FALSE(GameManagerSeam::_warteAufAufgabe(*gm));
    EXPECT_EQ(GehoerteToene(), Names{"Super"});
}

TEST_F(StickTaskTest, ThreeAgainAfterTheTaskIsDoneChangesNothing) {
    BisZumKorb();
    for (int i : {0, 1, 2}) {
        InDenKorb(i);
    }
    const double lob = Gehoert().at(0).sekunden;
    // Brings the count from 3 to 2 and back to 3 while the praise is still sounding. The zone goes
    // on announcing, but the finished task must not react.
    AusDemKorb(1);
    InDenKorb(1);
    EXPECT_EQ(korbZaehlt, (Counts{1, 2, 3, 2, 3}));
    EXPECT_EQ(GehoerteToene(), Names{"Super"});
    // The playing position still matches the time since the first start; a restart would have set
    // it back.
    EXPECT_NEAR(superAudio->time(), Jetzt() - lob, 2 * kFrame) << "the praise was not started again";
    HoereBis([this] { return Beendete(0) > 0; });
    EXPECT_NEAR(Jetzt() - lob, tonlaengen.super, kFrame / 2);
    // Runs on for another second so that a second ending of stage 0 would show up in the log.
    Hoeren(1.0);
    EXPECT_EQ(Beendete(0), 1);
}

// --- the reminders ---------------------------------------------------------------------

TEST_F(StickTaskTest, TheBasketReminderComesTwentySecondsOfVideoTimeAfterTheTaskWasShown) {
    BisZumKorb();
    // 5 s until the task plus 20 s make 25 s, well inside the 40 s video. The delay is compared
    // with the video's time, not with the clock.
    const float faellig = kAufgabenZeit + 20.0f;
    ASSERT_TRUE(HoereBis([&] { return Aktueller().time() >= faellig - kFrame; }));
    EXPECT_TRUE(Gehoert().empty());
    ASSERT_TRUE(HoereBis([this] { return !Gehoert().empty(); }, 2 * kFrame));
    EXPECT_GE(Aktueller().time(), faellig);
    EXPECT_EQ(GehoerteToene(), Names{"ReminderBasket"});
    EXPECT_TRUE(Gehoert()[0].videoStumm);
    // The reminder leaves the task open.
    EXPECT_TRUE(GameManagerSeam::_warteAufAufgabe(*gm));
}

TEST_F(StickTaskTest, TheBasketReminderReplacesThePraiseButTheStageEndsAfterThePraisesLength) {
    BisZumKorb();
    // Done 1.5 s before the reminder is due; the praise lasts 3 s.
    ASSERT_TRUE(HoereBis([this] { return Aktueller().time() >= kAufgabenZeit + 20.0f - 1.5f; }));
    for (int i : {0, 1, 2}) {
        InDenKorb(i);
    }
    const double lob = Gehoert().at(0).sekunden;
    ASSERT_TRUE(HoereBis([this] { return Gehoert().size() == 2; }, 2.0));
    EXPECT_EQ(GehoerteToene(), (Names{"Super", "ReminderBasket"}));
    EXPECT_FALSE(superAudio->isPlaying());
    EXPECT_TRUE(reminderAudioBasket->isPlaying());
    EXPECT_EQ(Station(), 0);
    HoereBis([this] { return Beendete(0) > 0; });
    // Measured from the start of the praise although the reminder has silenced it: the stage's end
    // was fixed when the task was completed, and the reminder does not move it.
    EXPECT_NEAR(Jetzt() - lob, tonlaengen.super, kFrame / 2);
}

TEST_F(StickTaskTest, TheBasketReminderNeverComesWhenTheVideoStopsBeforeItsTime) {
    // Puts the task at 30 s and its reminder at 50 s, past the end of the 40 s video. It has to be
    // set before BisZumKorb, since the build of the scene copies the timings into the GameManager.
    routinesTimings[0] = static_cast<float>(kVideoLaenge) - 10.0f;
    BisZumKorb();
    HoereBis([this] { return Station() == 1; });
    EXPECT_TRUE(log.Has(LogLevel::Info,
                        "Standbild-Gnadenfrist für Station 0 abgelaufen, Aufgabe weiterhin offen — "
                        "schalte trotzdem weiter."));
    EXPECT_TRUE(Gehoert().empty());
}

TEST_F(StickTaskTest, TheFireReminderPlaysTheMomentTheFireTaskIsShown) {
    BisZumKorb();
    BisStation(1);
    OhrZuruecksetzen();
    // Stops as soon as the fire task is open. The reminder is already among the sounds heard then,
    // unlike the basket's, which waits 20 s.
    ASSERT_TRUE(HoereBis([this] { return GameManagerSeam::_warteAufAufgabe(*gm); }));
    EXPECT_EQ(GehoerteToene(), Names{"ReminderFire"});
    EXPECT_TRUE(Gehoert()[0].videoStumm);
    EXPECT_TRUE(feuerstelle->gameObject().activeSelf());
    EXPECT_TRUE(korb->gameObject().activeSelf());
}

// --- stage 1 --------------------------------------------------------------------------

struct StackCase {
    // Becomes part of the test's name, so it must be unique and made of letters and digits only.
    std::string name;
    // Indices into stoecke. Three of them complete the basket task; with fewer it is left open.
    std::set<int> inTheBasket;
};

class StickStackTest : public StickTaskTest, public ::testing::WithParamInterface<StackCase> {};

TEST_P(StickStackTest, AtStageOneEveryStickTheBasketDoesNotHoldIsStackedAboveItAndAllAreHidden) {
    BisZumKorb();
    std::vector<Vec3> vorher;
    for (int i : GetParam().inTheBasket) {
        InDenKorb(i);
    }
    // Taken after the sticks were put in, because those in the basket must stay exactly where they
    // lie.
    for (Stick* s : stoecke) {
        vorher.push_back(s->transform().position());
    }
    if (GetParam().inTheBasket.size() < 3) {
        SpringeVorsEnde(0.5);  // the grace period then ends the stage
    }
    // The fire task's listener marks the moment when the stacking is done but nothing is shown
    // yet. Waiting for the open task instead would miss the hidden state.
    ASSERT_TRUE(LaufeBis([this] { return Zuhoerer(*feuerstelle) == 1; }));
    EXPECT_EQ(Zuhoerer(*korb), 0u);
    EXPECT_FALSE(korb->gameObject().activeSelf());
    for (int i = 0; i < kStoecke; ++i) {
        const Stick& s = *stoecke[static_cast<std::size_t>(i)];
        EXPECT_FALSE(s.gameObject().activeSelf()) << i;
        // The height follows the stick's own index, so held sticks leave gaps in the stack: with
        // {0, 2, 4} in the basket, sticks 1, 3 and 5 go 0.15, 0.25 and 0.35 above it.
        const Vec3 erwartet = GetParam().inTheBasket.contains(i)
                                  ? vorher[static_cast<std::size_t>(i)]
                                  : Korb() + Vec3{0.0f, 0.1f + 0.05f * static_cast<float>(i), 0.0f};
        test::ExpectNear(s.transform().position(), erwartet, s.gameObject().Name().c_str());
    }

    ASSERT_TRUE(LaufeBisAufgabe());
    for (Stick* s : stoecke) {
        EXPECT_TRUE(s->gameObject().activeSelf()) << s->gameObject().Name();
    }
}

// The three cases leave three, five and all six sticks to be stacked.
INSTANTIATE_TEST_SUITE_P(Cases, StickStackTest,
                         ::testing::Values(StackCase{"AfterACompletedBasketTask", {0, 2, 4}},
                                           StackCase{"AfterTheGracePeriod", {1}}, StackCase{"WithAnEmptyBasket", {}}),
                         [](const auto& info) { return info.param.name; });

TEST_F(StickTaskTest, ThreeSticksIntoTheFireVanishInFlameAndThePraiseEndsTheStage) {
    BisZumKorb();
    BisStation(1);
    ASSERT_TRUE(LaufeBisAufgabe());
    // The fire reminder has already played on showing the task; the reset leaves the praise as the
    // only sound expected below.
    OhrZuruecksetzen();
    // Any three sticks will do, in any order.
    for (int i : {5, 0, 3}) {
        Trage(i, Feuer(), 40);
        EXPECT_FALSE(stoecke[static_cast<std::size_t>(i)]->gameObject().activeSelf()) << i;
    }
    EXPECT_EQ(flammen->bursts(), 3u);
    // A burnt stick is hidden but still counts, otherwise the third could not bring the count to
    // 3.
    EXPECT_EQ(feuerZaehlt, (Counts{1, 2, 3}));
    EXPECT_FALSE(GameManagerSeam::_warteAufAufgabe(*gm));
    EXPECT_EQ(Zuhoerer(*feuerstelle), 0u);
    ASSERT_EQ(GehoerteToene(), Names{"Super"});
    EXPECT_TRUE(Gehoert()[0].videoStumm);
    const double lob = Gehoert()[0].sekunden;
    HoereBis([this] { return Beendete(1) > 0; });
    EXPECT_NEAR(Jetzt() - lob, tonlaengen.super, kFrame / 2);
}

TEST_F(StickTaskTest, AnOpenFireTaskIsClearedAwayWhenQuizOneBegins) {
    // Set before the scene is built, as the clips get their length there. 200 s outlast the 40 s
    // video, so only an explicit stop can silence the reminder.
    tonlaengen.reminderFire = 200.0f;  // still sounding when quiz 1 begins
    BisZumKorb();
    BisStation(1);
    ASSERT_TRUE(LaufeBisAufgabe());
    // A single stick leaves the task open, so the stage ends without praise and the clearing away
    // is left to the change of stage.
    Trage(2, Feuer(), 40);
    ASSERT_TRUE(reminderAudioFire->isPlaying());
    SpringeVorsEnde(0.5);
    ASSERT_TRUE(LaufeBisStation(2));
    EXPECT_FALSE(reminderAudioFire->isPlaying());
    EXPECT_EQ(Zuhoerer(*feuerstelle), 0u);
    for (const SceneObject* o : {&korb->gameObject(), &feuerstelle->gameObject()}) {
        EXPECT_FALSE(o->activeSelf()) << o->Name();
    }
    for (Stick* s : stoecke) {
        EXPECT_FALSE(s->gameObject().activeSelf()) << s->gameObject().Name();
    }
    // The zone's list outlives the task: the burnt stick is still counted.
    EXPECT_EQ(feuerstelle->sticks.size(), 1u);
}

}  // namespace
}  // namespace obl
