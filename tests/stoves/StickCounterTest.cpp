// StickCounter: the sticks inside a zone, in order of entry and without
// duplicates, and their number after each change, on the real physics step.

#include "stoves/StickCounter.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/BoxCollider.h"
#include "engine/LogCapture.h"
#include "tests/stoves/StickSceneFixture.h"

namespace obl {
namespace {

using Counts = std::vector<int>;
using Lines = std::vector<std::string>;

// Carries sticks in and out of one trigger box and compares three records: the counts announced
// through the zone's event, its list of sticks and the info log. The fixture subscribes `counts`
// to the event when the zone is built, and each carried frame runs one physics step, so enters and
// exits arrive as the stick moves. An entry is logged and announced, an exit is only announced,
// and hiding an object changes neither the list nor the count.
constexpr Vec3 kInBasket{0.0f, 0.5f, 1.0f};
constexpr Vec3 kOutside{1.0f, 0.5f, 1.0f};

// Members are initialized in the order written, so `counts` must stay above `basket`, whose
// subscription keeps a reference to it. The sticks start 0.2 m apart with a radius of 0.05 m, so
// they do not touch each other, and 1 m beside the middle of the zone.
class StickCounterTest : public test::StickSceneTest {
protected:
    std::vector<int> counts;
    StickCounter& basket = AddZone("Basket", kInBasket, {0.4f, 0.3f, 0.4f}, counts);
    Stick& stick1 = AddStick("Stick1", kOutside);
    Stick& stick2 = AddStick("Stick2", kOutside + Vec3{0, 0, 0.2f});
    Stick& stick3 = AddStick("Stick3", kOutside + Vec3{0, 0, 0.4f});

    Lines InfoLines() const { return log.Messages(LogLevel::Info); }
};

TEST_F(StickCounterTest, ThreeSticksOneAfterAnotherAnnounceOneTwoThree) {
    Step();
    EXPECT_TRUE(counts.empty());
    CarryTo(stick1, kInBasket);
    // The offset of 0.05 m keeps the stick well inside, as the zone reaches 0.2 m from its middle
    // along x.
    CarryTo(stick2, kInBasket + Vec3{0.05f, 0, 0});
    CarryTo(stick3, kInBasket - Vec3{0.05f, 0, 0});
    EXPECT_EQ(counts, (Counts{1, 2, 3}));
    EXPECT_EQ(InfoLines(), (Lines{"Stick1 (Stick) added", "Stick2 (Stick) added", "Stick3 (Stick) added"}));
    ASSERT_EQ(basket.sticks.size(), 3u);
    EXPECT_EQ(basket.sticks[0], &stick1);
    EXPECT_EQ(basket.sticks[2], &stick3);
}

TEST_F(StickCounterTest, AStickTakenOutDropsTheCountSilently) {
    CarryTo(stick1, kInBasket);
    CarryTo(stick2, kInBasket);
    // The entries' lines are dropped here, so the empty log below speaks for the exit alone.
    log.Clear();
    CarryTo(stick1, kOutside);
    EXPECT_EQ(counts, (Counts{1, 2, 1}));
    EXPECT_TRUE(InfoLines().empty());
    EXPECT_FALSE(basket.IsStickExist(stick1));
    EXPECT_TRUE(basket.IsStickExist(stick2));
    // Back in, it counts again, now behind the one that stayed.
    CarryTo(stick1, kInBasket);
    // Coming back is a new entry: the count rises from 1 to 2 and the stick goes to the end of the
    // list instead of its old first place.
    EXPECT_EQ(counts, (Counts{1, 2, 1, 2}));
    EXPECT_EQ(basket.sticks.back(), &stick1);
}

TEST_F(StickCounterTest, AStickAlreadyListedIsNotAddedAgain) {
    CarryTo(stick1, kInBasket);
    // Hidden inside the zone, the stick leaves its overlap without an exit;
    // shown again, it enters once more.
    stick1.gameObject().SetActive(false);
    // This step lets the physics run while the stick is hidden; without it, hiding and showing
    // would fall between two steps. The stick stays listed, so the second entry finds it and
    // neither announces nor logs anything.
    Step();
    stick1.gameObject().SetActive(true);
    Step();
    EXPECT_EQ(counts, (Counts{1}));
    EXPECT_EQ(basket.sticks.size(), 1u);
    EXPECT_EQ(log.Count(LogLevel::Info, "added"), 1);
}

TEST_F(StickCounterTest, ASecondColliderOfTheSameStickCountsOnce) {
    auto& second = stick1.gameObject().AddComponent<BoxCollider>();
    // The box reaches 0.15 m along z, past the sphere's 0.05 m, yet still fits into the zone, so
    // both colliders lie inside at the target.
    second.size = {0.02f, 0.02f, 0.3f};
    CarryTo(stick1, kInBasket);
    EXPECT_EQ(counts, (Counts{1}));
    CarryTo(stick1, kOutside);
    // Leaving with both colliders lowers the count once, to 0.
    EXPECT_EQ(counts, (Counts{1, 0}));
}

TEST_F(StickCounterTest, WhatIsNoStickIsIgnored) {
    // A hand's collider, and a collider below a stick that is not the stick's own.
    SceneObject& hand = engine().CreateObject("Hand");
    hand.transform().localPosition = kOutside;
    hand.AddComponent<SphereCollider>().radius = 0.05f;
    hand.AddComponent<Rigidbody>().isKinematic = true;
    SceneObject& splinter = engine().CreateObject("Span", &stick2.gameObject());
    splinter.AddComponent<SphereCollider>().radius = 0.02f;
    splinter.transform().localPosition = {0, 0, 0.6f};
    Step();

    // Moves the hand in ten steps as CarryTo does, which takes only a Stick.
    for (int i = 1; i <= 10; ++i) {
        hand.transform().SetPosition(kOutside + (kInBasket - kOutside) * (i / 10.0f));
        Step();
    }
    // The stick's middle lands at z = 0.4 and its sphere ends at 0.45, short of the zone's edge at
    // 0.8, while the splinter, 0.6 m ahead, sits at z = 1.0 in the middle.
    stick2.transform().SetPosition(kInBasket - Vec3{0, 0, 0.6f});  // only the splinter is inside
    Step();
    EXPECT_TRUE(counts.empty());
    EXPECT_TRUE(basket.sticks.empty());
    EXPECT_TRUE(InfoLines().empty());
}

TEST_F(StickCounterTest, WithoutItsEventTheZoneCountsSilently) {
    // The fixture has already subscribed, so this also shows that an existing subscriber hears
    // nothing once the event is gone. The list and the log lines do not depend on it.
    basket.SetStickCountChangedEvent(false);
    EXPECT_EQ(basket.StickCountChanged(), nullptr);
    CarryTo(stick1, kInBasket);
    CarryTo(stick2, kInBasket);
    CarryTo(stick1, kOutside);
    EXPECT_TRUE(counts.empty());
    ASSERT_EQ(basket.sticks.size(), 1u);
    EXPECT_EQ(basket.sticks[0], &stick2);
    EXPECT_EQ(InfoLines(), (Lines{"Stick1 (Stick) added", "Stick2 (Stick) added"}));
}

TEST_F(StickCounterTest, TheListOutlivesTheZoneBeingHidden) {
    CarryTo(stick1, kInBasket);
    CarryTo(stick2, kInBasket);
    // The zone is hidden before the sticks, and time passes with all of them gone. Stick2 is never
    // shown again and still counts as listed, while stick1's return adds no second entry and no
    // announcement.
    basket.gameObject().SetActive(false);
    stick1.gameObject().SetActive(false);
    stick2.gameObject().SetActive(false);
    RunFor(0.5);
    basket.gameObject().SetActive(true);
    stick1.gameObject().SetActive(true);
    Step();
    EXPECT_EQ(basket.sticks.size(), 2u);
    EXPECT_EQ(counts, (Counts{1, 2}));
}

}  // namespace
}  // namespace obl
