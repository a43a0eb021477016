// The per-type lists of live components (Engine::Live) while the frame that
// walks them adds, disables, destroys and deactivates components: what the
// pass that made the change yields, and what the next one does, from each
// phase a frame walks them in.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "engine/Routine.h"
#include "tests/support/EngineFixture.h"

namespace obl::test {
namespace {

/// What the lists are asked for; Marked derives from it.
class Listed : public Component {};
class Marked final : public Listed {};
class Unlisted final : public Component {};

// Asks for the list afresh and keeps its order, so comparing the result with a vector checks
// membership and order together. It may be called while another pass is under way, as
// NestedPassSeesNoNewcomer does.
std::vector<std::string> Names(const Engine& engine) {
    std::vector<std::string> names;
    for (const Listed& c : engine.Live<Listed>()) {
        names.push_back(c.Name());
    }
    return names;
}

enum class Phase { Update, Routine, LateUpdate };

const char* ToString(Phase phase) {
    switch (phase) {
        case Phase::Update:
            return "Update";
        case Phase::Routine:
            return "Routine";
        case Phase::LateUpdate:
            return "LateUpdate";
    }
    return "?";
}

/// Walks the list once in its phase of the frame and, on reaching the
/// component named `at`, makes the change.
class Walker final : public Component {
public:
    // Start reads this, so it has to be set after AddComponent but before the first frame.
    Phase phase = Phase::Update;
    std::string at = "a";
    std::function<void()> change;
    std::vector<std::string> seen;
    // Limits the walker to one pass and tells RunUntil when to stop. In Update and LateUpdate the
    // change would otherwise be made again each frame.
    bool walked = false;

protected:
    void Start() override {
        if (phase == Phase::Routine) {
            StartRoutine(WalkNextFrame());
        }
    }
    void Update() override {
        if (phase == Phase::Update) {
            Walk();
        }
    }
    void LateUpdate() override {
        if (phase == Phase::LateUpdate) {
            Walk();
        }
    }

private:
    // Waiting first moves the pass out of Start and into a later resumption of the routine, which
    // is the phase being tested.
    Routine WalkNextFrame() {
        co_await NextFrame{};
        Walk();
    }
    void Walk() {
        if (walked) {
            return;
        }
        walked = true;
        for (const Listed& c : engine().Live<Listed>()) {
            // The name is recorded before the change, so a visited component counts as seen even
            // if the change disables it: switching off a while at a still gives a, b, c.
            seen.push_back(c.Name());
            if (c.Name() == at) {
                change();
            }
        }
    }
};

/// a, d (switched off), b and c, each on its own object; b and c under one
/// parent. Changes are made while the pass is at a.
class Scene {
public:
    // The order of creation is the order the tests expect. d is switched off after it was added,
    // so the list reads a, b, c at first and a, d, b, c once d is enabled. The Unlisted component
    // is there to show that other types stay out.
    explicit Scene(Engine& e) : engine(e) {
        a = &Add("a", nullptr);
        d = &Add("d", nullptr);
        d->SetEnabled(false);
        parent = &e.CreateObject("parent");
        b = &Add("b", parent);
        c = &Add("c", parent);
        e.CreateObject("other").AddComponent<Unlisted>();
    }
    // A component takes its object's name.
    Marked& Add(const std::string& name, SceneObject* under) {
        return engine.CreateObject(name, under).AddComponent<Marked>();
    }

    // The engine keeps the objects; a Scene only points at them. It can therefore be a local of a
    // scene builder and go away while its components live on.
    Engine& engine;
    Marked* a = nullptr;
    Marked* d = nullptr;
    Marked* b = nullptr;
    Marked* c = nullptr;
    SceneObject* parent = nullptr;
};

struct ChangeCase {
    const char* name;
    std::function<void(Scene&)> change;
    // What Walker sees in the pass during which the change is made. Each list begins with a,
    // because the change runs only once a is reached.
    std::vector<std::string> thisPass;
    std::vector<std::string> nextPass;
};

using Strings = std::vector<std::string>;

const ChangeCase kChanges[] = {
    {"AddedJoinsTheNextPass", [](Scene& s) { s.Add("n", nullptr); }, {"a", "b", "c"}, {"a", "b", "c", "n"}},
    {"AddedUnderAnInactiveObjectNeverJoins",
     [](Scene& s) {
         // The parent is switched off before n is added, so n does not become live; b and c leave
         // along with the parent.
         s.parent->SetActive(false);
         s.Add("n", s.parent);
     },
     {"a"},
     {"a"}},
    {"EnabledJoinsTheNextPassInTheOrderAdded",
     [](Scene& s) { s.d->SetEnabled(true); },
     {"a", "b", "c"},
     Strings{"a", "d", "b", "c"}},
    {"DisabledAheadIsSkipped", [](Scene& s) { s.c->SetEnabled(false); }, {"a", "b"}, {"a", "b"}},
    {"DisablingTheVisitedOneLeavesTheRest", [](Scene& s) { s.a->SetEnabled(false); }, {"a", "b", "c"}, {"b", "c"}},
    {"DisabledAndEnabledAgainIsVisitedOnceNextPass",
     [](Scene& s) {
         // Leaving costs c its place in the current pass, and coming back makes it a newcomer,
         // which waits: a, b now, then a, b, c with c listed once.
         s.c->SetEnabled(false);
         s.c->SetEnabled(true);
     },
     {"a", "b"},
     {"a", "b", "c"}},
    {"AddedAndDisabledAtOnceNeverShows",
     [](Scene& s) { s.Add("n", nullptr).SetEnabled(false); },
     {"a", "b", "c"},
     {"a", "b", "c"}},
    // Destroy takes effect at the end of the frame: live until then.
    {"DestroyedComponentLeavesAtTheFrameEnd", [](Scene& s) { s.engine.Destroy(*s.c); }, {"a", "b", "c"}, {"a", "b"}},
    {"DestroyedObjectLeavesAtTheFrameEnd", [](Scene& s) { s.engine.Destroy(*s.parent); }, {"a", "b", "c"}, {"a"}},
    {"DeactivatedObjectAheadIsSkipped", [](Scene& s) { s.c->gameObject().SetActive(false); }, {"a", "b"}, {"a", "b"}},
    {"DeactivatedParentTakesItsChildren", [](Scene& s) { s.parent->SetActive(false); }, {"a"}, {"a"}},
    {"DeactivatedAndActivatedAgainIsVisitedOnceNextPass",
     [](Scene& s) {
         s.parent->SetActive(false);
         s.parent->SetActive(true);
     },
     {"a"},
     {"a", "b", "c"}},
    // A pass begun inside another is still within it: it sees no newcomer.
    {"NestedPassSeesNoNewcomer",
     [](Scene& s) {
         // The inner pass already misses c but does not see n yet. Only a pass begun after the
         // outer one has ended yields a, b, n.
         s.Add("n", nullptr);
         s.c->SetEnabled(false);
         EXPECT_EQ(Names(s.engine), (Strings{"a", "b"}));
     },
     {"a", "b"},
     {"a", "b", "n"}},
};

class LiveListChangeTest : public EngineTest, public ::testing::WithParamInterface<std::tuple<ChangeCase, Phase>> {};

TEST_P(LiveListChangeTest, APassSkipsWhatLeftAndTheNextOneSeesWhatJoined) {
    const auto& [change, phase] = GetParam();
    Scene scene(engine());
    // Asked for before the walk, so the list exists while the frame changes it.
    ASSERT_EQ(Names(engine()), (Strings{"a", "b", "c"}));
    auto& walker = engine().CreateObject("walker").AddComponent<Walker>();
    walker.phase = phase;
    walker.change = [&scene, &change] { change.change(scene); };
    RunUntil([&] { return walker.walked; }, 5);

    EXPECT_EQ(walker.seen, change.thisPass);
    EXPECT_EQ(Names(engine()), change.nextPass);
    // A second frame shows that the result is settled: nothing joins late, returns or is listed
    // twice.
    Step();
    EXPECT_EQ(Names(engine()), change.nextPass) << "one frame later";
}

INSTANTIATE_TEST_SUITE_P(Engine, LiveListChangeTest,
                         ::testing::Combine(::testing::ValuesIn(kChanges),
                                            ::testing::Values(Phase::Update, Phase::Routine, Phase::LateUpdate)),
                         [](const auto& info) {
                             // Gives names such as DisabledAheadIsSkippedFromLateUpdate; thirteen
                             // changes in three phases make 39 tests.
                             return std::string(std::get<0>(info.param).name) + "From" +
                                    ToString(std::get<1>(info.param));
                         });

class LiveListTest : public EngineTest {};

TEST_F(LiveListTest, AListMadeLateHoldsWhatIsAlreadyLiveAndNothingElse) {
    Scene scene(engine());
    // The list is first asked for after a frame has run, so it must be filled from components that
    // are already live; d is off and stays out.
    Step();
    EXPECT_EQ(Names(engine()), (Strings{"a", "b", "c"}));
    int unlisted = 0;
    for (const Unlisted& u : engine().Live<Unlisted>()) {
        (void)u;
        ++unlisted;
    }
    EXPECT_EQ(unlisted, 1);
}

TEST_F(LiveListTest, ABaseTypeListsItsDerivedTypesButNotTheOtherWayRound) {
    // Added before the Scene, so it comes first in the Listed list. Being no Marked, it is absent
    // from the Marked one.
    engine().CreateObject("base").AddComponent<Listed>();
    Scene scene(engine());
    EXPECT_EQ(Names(engine()), (Strings{"base", "a", "b", "c"}));
    std::vector<std::string> marked;
    for (const Marked& m : engine().Live<Marked>()) {
        marked.push_back(m.Name());
    }
    EXPECT_EQ(marked, (Strings{"a", "b", "c"}));
}

TEST_F(LiveListTest, AComponentJoinsBeforeItsOnEnableAndLeavesBeforeItsOnDisable) {
    struct Looker final : Listed {
        std::vector<bool> listedInHook;
        bool IsListed() const {
            for (const obl::test::Listed& c : engine().Live<obl::test::Listed>()) {
                if (&c == this) {
                    return true;
                }
            }
            return false;
        }
        void OnEnable() override { listedInHook.push_back(IsListed()); }
        void OnDisable() override { listedInHook.push_back(IsListed()); }
    };
    auto& looker = engine().CreateObject("looker").AddComponent<Looker>();
    // OnEnable has already run inside AddComponent; this call adds the OnDisable entry. Listed in
    // the first and gone in the second gives true, false.
    looker.SetEnabled(false);
    EXPECT_EQ(looker.listedInHook, (std::vector<bool>{true, false}));
}

TEST_F(LiveListTest, ASceneLoadEmptiesTheListsAndTheNewSceneFillsThem) {
    engine().AddSceneToBuild({"one", "", [](Engine& e) { Scene scene(e); }});
    engine().AddSceneToBuild({"two", "", [](Engine& e) { e.CreateObject("m").AddComponent<Marked>(); }});
    engine().LoadSceneImmediately(0);
    EXPECT_EQ(Names(engine()), (Strings{"a", "b", "c"}));
    ASSERT_TRUE(engine().LoadScene("two"));
    Step();
    EXPECT_EQ(Names(engine()), (Strings{"m"}));
}

TEST_F(LiveListTest, InsideASceneBuildNothingIsLiveUntilTheBuildEnds) {
    // A marker that must be overwritten: an empty result then proves the list was asked for during
    // the build and had nothing in it.
    Strings duringBuild{"not asked"};
    engine().AddSceneToBuild({"one", "", [&duringBuild](Engine& e) {
                                  Scene scene(e);
                                  duringBuild = Names(e);
                              }});
    engine().LoadSceneImmediately(0);
    EXPECT_TRUE(duringBuild.empty());
    EXPECT_EQ(Names(engine()), (Strings{"a", "b", "c"}));
}

}  // namespace
}  // namespace obl::test
