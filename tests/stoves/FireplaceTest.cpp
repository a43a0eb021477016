// Fireplace: a stick that enters the fire vanishes in a burst of flame; the
// fireplace's counting zone around the fire keeps counting it.

#include "stoves/Fireplace.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/BoxCollider.h"
#include "engine/ParticleSystem.h"
#include "tests/stoves/StickSceneFixture.h"

namespace obl {
namespace {

using Counts = std::vector<int>;

constexpr Vec3 kFire{0.0f, 0.3f, 1.5f};
constexpr Vec3 kAway{1.5f, 0.8f, 0.5f};

class FireplaceTest : public test::StickSceneTest {
protected:
    FireplaceTest() {
        fire.transform().localPosition = kFire;
        auto& trigger = fire.AddComponent<BoxCollider>();
        trigger.isTrigger = true;
        trigger.size = {0.3f, 0.3f, 0.3f};
        fireplace.fireAddPS = flames;
    }

    std::vector<int> counts;
    // The counting zone is larger than the fire, so a stick is counted on its
    // way in before the fire takes it.
    StickCounter& zone = AddZone("Fireplace", kFire, {0.8f, 0.8f, 0.8f}, counts);
    SceneObject& fire = engine().CreateObject("Feuer");
    Fireplace& fireplace = fire.AddComponent<Fireplace>();
    ParticleSystem& flames = engine().CreateObject("Flammen").AddComponent<ParticleSystem>();
};

TEST_F(FireplaceTest, ThreeSticksVanishInFlameAndAreCounted) {
    std::vector<Stick*> sticks;
    for (const char* name : {"Stick1", "Stick2", "Stick3"}) {
        sticks.push_back(&AddStick(name, kAway));
    }
    for (std::size_t i = 0; i < sticks.size(); ++i) {
        CarryTo(*sticks[i], kFire, 20);
        EXPECT_FALSE(sticks[i]->gameObject().activeSelf()) << i;
        EXPECT_EQ(flames.bursts(), i + 1);
        EXPECT_TRUE(flames.isPlaying());
    }
    EXPECT_EQ(counts, (Counts{1, 2, 3}));
    RunFor(1.0);
    EXPECT_EQ(zone.sticks.size(), 3u);
}

TEST_F(FireplaceTest, SomethingElseInTheFireStays) {
    SceneObject& logPiece = engine().CreateObject("Holzscheit");
    logPiece.transform().localPosition = kAway;
    logPiece.AddComponent<SphereCollider>().radius = 0.05f;
    logPiece.AddComponent<Rigidbody>().isKinematic = true;
    Step();
    for (int i = 1; i <= 20; ++i) {
        logPiece.transform().SetPosition(kAway + (kFire - kAway) * (i / 20.0f));
        Step();
    }
    EXPECT_TRUE(logPiece.activeSelf());
    EXPECT_EQ(flames.bursts(), 0u);
}

}  // namespace
}  // namespace obl
