// Lifecycle calls that change the scene while the engine is in the middle of
// walking it: destroying, activating, adding and loading from inside hooks and
// routines. Most of these faults show as use-after-free under ASan.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/LogCapture.h"
#include "tests/support/EngineFixture.h"

namespace obl::test {
namespace {

// Points at the fixture's calls between SetUp and TearDown and is null otherwise. Rec drops its
// entry when it is null, so a hook that runs after TearDown does not write into the fixture's
// vector.
std::vector<std::string>* g_calls = nullptr;

/// Records its hooks and runs an optional action in each of them.
class Probe : public Component {
public:
    // Outside an AwakeBatch, Awake and OnEnable run inside AddComponent, before a test can set the
    // tag, and are recorded under this default. Inside a batch the tag is set in time.
    std::string tag = "p";
    std::function<void(Probe&)> onAwake;
    std::function<void(Probe&)> onDestroy;

protected:
    void Awake() override {
        Rec("Awake");
        if (onAwake) {
            onAwake(*this);
        }
        // Closes the bracket opened by the first entry: whatever is recorded between the two ran
        // nested inside this Awake. If onAwake throws, this entry is missing.
        Rec("Awake-end");
    }
    void OnEnable() override { Rec("OnEnable"); }
    void OnDisable() override { Rec("OnDisable"); }
    void OnDestroy() override {
        Rec("OnDestroy");
        if (onDestroy) {
            onDestroy(*this);
        }
    }

private:
    void Rec(const char* what) {
        if (g_calls) {
            g_calls->push_back(tag + ":" + what);
        }
    }
};

class ReentrancyTest : public EngineTest {
protected:
    void SetUp() override { g_calls = &calls; }
    void TearDown() override { g_calls = nullptr; }
    // Matches the whole entry, tag and hook together, as in "b:OnDestroy".
    int CountOf(const std::string& entry) const {
        return static_cast<int>(std::count(calls.begin(), calls.end(), entry));
    }
    Probe& Make(const std::string& name, const std::string& tag, SceneObject* parent = nullptr) {
        auto& p = engine().CreateObject(name, parent).AddComponent<Probe>();
        p.tag = tag;
        return p;
    }
    std::vector<std::string> calls;
};

TEST_F(ReentrancyTest, DestroyCalledFromOnDestroyTakesEffectInTheSameFrame) {
    Probe& a = Make("a", "a");
    Probe& b = Make("b", "b");
    Ref<SceneObject> bRef(b.gameObject());
    a.onDestroy = [&](Probe&) {
        // Asked for twice while a is being destroyed. The single Step below must still take b
        // away, and run its OnDestroy only once.
        engine().Destroy(b.gameObject());
        engine().Destroy(b.gameObject());
    };
    engine().Destroy(a.gameObject());
    Step();
    EXPECT_FALSE(bRef);
    EXPECT_EQ(CountOf("b:OnDestroy"), 1);
    EXPECT_TRUE(engine().Roots().empty());
}

TEST_F(ReentrancyTest, WhatOnDestroyAddsToTheDyingObjectIsDestroyedWithIt) {
    Probe& a = Make("a", "a");
    // Both additions go to an object whose destruction has already begun: one as a child object,
    // one as a further component. Neither may be left behind or destroyed twice.
    a.onDestroy = [this](Probe& self) {
        Make("late-child", "child", &self.gameObject());
        self.gameObject().AddComponent<Probe>().tag = "sibling";
    };
    engine().Destroy(a.gameObject());
    Step();
    EXPECT_EQ(CountOf("child:OnDestroy"), 1);
    EXPECT_EQ(CountOf("sibling:OnDestroy"), 1);
    Step();  // the frame loop must not touch what was freed
}

TEST_F(ReentrancyTest, ObjectsMadeDuringSceneUnloadDoNotSurviveIt) {
    engine().AddSceneToBuild({"Leer", "", nullptr});
    Probe& a = Make("a", "a");
    a.onDestroy = [this](Probe&) { Make("made-while-unloading", "late"); };
    // The scene is swapped in the following Step. Unloading destroys a, whose OnDestroy then makes
    // a new object in the middle of the unload; that object has to go with the old scene.
    engine().LoadScene("Leer");
    Step();
    EXPECT_EQ(CountOf("late:OnDestroy"), 1);
    EXPECT_EQ(engine().FindObject("made-while-unloading"), nullptr);
    Step();
}

TEST_F(ReentrancyTest, DestroyOfAComponentAndOfItsObjectInOneFrameDestroysOnce) {
    Probe& a = Make("a", "a");
    Probe& second = a.gameObject().AddComponent<Probe>();
    second.tag = "a2";
    // Three requests that overlap: the object covers both of its components, which are then named
    // separately. Each OnDestroy may still run only once.
    engine().Destroy(a.gameObject());
    engine().Destroy(a);
    engine().Destroy(second);
    Step();
    EXPECT_EQ(CountOf("a:OnDestroy"), 1);
    EXPECT_EQ(CountOf("a2:OnDestroy"), 1);
    EXPECT_TRUE(engine().Roots().empty());
}

TEST_F(ReentrancyTest, DestroyingAComponentFromTheOnDestroyOfItsObjectsOtherComponent) {
    Probe& a = Make("a", "a");
    Probe& second = a.gameObject().AddComponent<Probe>();
    second.tag = "a2";
    // The second component is already due to go with its object when this request arrives, so the
    // request must not lead to another OnDestroy.
    a.onDestroy = [&](Probe&) { engine().Destroy(second); };
    engine().Destroy(a.gameObject());
    Step();
    EXPECT_EQ(CountOf("a2:OnDestroy"), 1);
}

TEST_F(ReentrancyTest, SetActiveFromAwakeLeavesTheRestOfTheBatchAsleepUntilActivated) {
    Probe* a = nullptr;
    {
        // The batch holds back Awake until the closing brace, which gives the test time to set the
        // tags and onAwake.
        Engine::AwakeBatch batch(engine());
        a = &Make("a", "a");
        a->gameObject().AddComponent<Probe>().tag = "b";
        a->onAwake = [](Probe& self) { self.gameObject().SetActive(false); };
    }
    // Once a has switched off its object, a itself gets no OnEnable and b, next in the batch, is
    // not woken at all.
    EXPECT_EQ(calls, (std::vector<std::string>{"a:Awake", "a:Awake-end"}));
    calls.clear();
    // Activation makes up only for what is missing: a has had its Awake and gets OnEnable alone,
    // while b gets both.
    a->gameObject().SetActive(true);
    EXPECT_EQ(calls, (std::vector<std::string>{"a:OnEnable", "b:Awake", "b:Awake-end", "b:OnEnable"}));
}

TEST_F(ReentrancyTest, ObjectActivatedInsideABatchAwakesWhenTheBatchEnds) {
    SceneObject& o = engine().CreateObject("o");
    o.SetActive(false);
    o.AddComponent<Probe>();  // outside any batch: not queued anywhere
    {
        Engine::AwakeBatch batch(engine());
        o.SetActive(true);
        EXPECT_TRUE(calls.empty());
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"p:Awake", "p:Awake-end", "p:OnEnable"}));
}

TEST_F(ReentrancyTest, BatchOpenedInsideAwakeDoesNotEnableTheComponentStillInAwake) {
    {
        Engine::AwakeBatch batch(engine());
        Probe& a = Make("a", "a");
        a.onAwake = [this](Probe&) {
            // This inner batch ends while a is still in its Awake. Its end must not enable a
            // early, nor wake b before a has finished: b follows after a:OnEnable.
            Engine::AwakeBatch inner(engine());
            Make("b", "b");
        };
    }
    const std::vector<std::string> expected{"a:Awake", "a:Awake-end", "a:OnEnable",
                                            "b:Awake", "b:Awake-end", "b:OnEnable"};
    EXPECT_EQ(calls, expected);
}

TEST_F(ReentrancyTest, AwakeThatThrowsAtBatchEndIsLoggedAndTheOthersWakeUp) {
    LogCapture log;
    {
        Engine::AwakeBatch batch(engine());
        // The exception must not leave the end of the batch: it becomes one log entry, and b still
        // gets its turn.
        Make("a", "a").onAwake = [](Probe&) { throw std::runtime_error("kaputt im Awake"); };
        Make("b", "b");
    }
    EXPECT_EQ(log.Count(LogLevel::Error, "kaputt im Awake"), 1);
    EXPECT_EQ(CountOf("b:OnEnable"), 1);
    Step();
}

TEST_F(ReentrancyTest, SceneBuildMayAddComponentsAndScenes) {
    engine().AddSceneToBuild({"Bau", "", [this](Engine& e) {
                                  // Grows the build list while this very builder runs.
                                  for (int i = 0; i < 16; ++i) {
                                      e.AddSceneToBuild({"Extra" + std::to_string(i), "", {}});
                                  }
                                  Probe& p = Make("root", "root");
                                  p.gameObject().AddComponent<Probe>().tag = "second";
                                  // A build acts like a batch: nothing has woken yet, so tags and
                                  // callbacks can still be set. The OnEnable calls come before
                                  // LoadSceneImmediately returns.
                                  EXPECT_TRUE(calls.empty());
                              }});
    engine().LoadSceneImmediately(0);
    EXPECT_EQ(CountOf("root:OnEnable"), 1);
    EXPECT_EQ(CountOf("second:OnEnable"), 1);
    EXPECT_EQ(engine().ActiveScene().name, "Bau");
}

TEST_F(ReentrancyTest, SecondLoadSceneInAFrameWins) {
    int firstBuilt = 0;
    engine().AddSceneToBuild({"Erste", "", [&](Engine&) { ++firstBuilt; }});
    engine().AddSceneToBuild({"Zweite", "", [this](Engine&) { Make("zweite-root", "z"); }});
    engine().LoadScene("Erste");
    engine().LoadScene("Zweite");
    Step();
    // The later request replaces the earlier one, so the first scene's builder is not even run.
    EXPECT_EQ(firstBuilt, 0);
    EXPECT_EQ(engine().ActiveScene().name, "Zweite");
    EXPECT_NE(engine().FindObject("zweite-root"), nullptr);
}

TEST_F(ReentrancyTest, LoadSceneImmediatelyFromInsideAFrameIsDeferred) {
    LogCapture log;
    engine().AddSceneToBuild({"Ziel", "", [this](Engine&) { Make("ziel-root", "z"); }});
    struct Loader : Component {
        // The engine is inside a frame here, so the call logs an error and the load is put off. It
        // still happens within the same Step, and the Loader goes with the old scene, hence
        // exactly one error.
        void Update() override { engine().LoadSceneImmediately(0); }
    };
    Probe& old = Make("old", "old");
    old.gameObject().AddComponent<Loader>();
    Step();
    EXPECT_EQ(log.Count(LogLevel::Error, "inside a frame"), 1);
    EXPECT_EQ(engine().ActiveScene().name, "Ziel");
    EXPECT_EQ(CountOf("old:OnDestroy"), 1);
}

// --- routines -------------------------------------------------------------------

class Host : public Component {};

/// Runs an action when a routine's frame is destroyed.
struct OnExit {
    std::function<void()> action;
    ~OnExit() {
        // WaitsForever({}) passes an empty function. Calling that would throw, and an exception
        // leaving a destructor ends the program.
        if (action) {
            action();
        }
    }
};

// The loop has no exit, so the guard's action runs only when the coroutine frame is destroyed. The
// function is taken by value because the routine outlives the call that made it.
Routine WaitsForever(std::function<void()> onExit) {
    OnExit guard{std::move(onExit)};
    for (;;) {
        co_await NextFrame{};
    }
}

Routine CountsFrames(int& frames) {
    for (;;) {
        ++frames;
        co_await NextFrame{};
    }
}

TEST_F(ReentrancyTest, RoutineStartedFromTheDestructorOfAnotherRoutinesLocalRunsOn) {
    Host& dying = engine().CreateObject("dying").AddComponent<Host>();
    Host& other = engine().CreateObject("other").AddComponent<Host>();
    int frames = 0;
    RoutineHandle started;
    // Enough runs that the scheduler's list must grow while it is being walked.
    for (int i = 0; i < 8; ++i) {
        dying.StartRoutine(WaitsForever({}));
    }
    // Destroying the host ends this routine, and its guard starts a new one on another host while
    // the engine is still clearing up. The new routine must survive that and then count exactly
    // one per frame.
    dying.StartRoutine(WaitsForever([&] { started = other.StartRoutine(CountsFrames(frames)); }));
    engine().Destroy(dying);
    Step();
    EXPECT_TRUE(started.IsRunning());
    const int before = frames;
    Step();
    EXPECT_EQ(frames, before + 1);
    // The routine holds a reference to the local frames, so it is stopped while that variable
    // still exists.
    other.StopAllRoutines();
}

Routine WaitsOnACondition(std::function<bool()> condition, bool& after) {
    Until met{std::move(condition)};
    co_await met;
    // Reached only if the routine is resumed after the wait, so it tells a resumed routine from
    // one that was ended while waiting.
    after = true;
}

TEST_F(ReentrancyTest, ConditionThatStopsItsOwnRoutineEndsItAtOnce) {
    Host& host = engine().CreateObject("host").AddComponent<Host>();
    bool armed = false;
    bool after = false;
    RoutineHandle h = host.StartRoutine(WaitsOnACondition(
        [&] {
            if (!armed) {
                return false;
            }
            host.gameObject().SetActive(false);  // ends every routine of the host, this one too
            // The condition reports success although its routine has just been ended. The
            // scheduler must not act on that result, so after stays false.
            return true;
        },
        after));
    Step();
    armed = true;
    Step();
    EXPECT_FALSE(h.IsRunning());
    EXPECT_FALSE(after);
    Step();
}

// --- two engines ------------------------------------------------------------------

TEST_F(ReentrancyTest, CurrentEngineFallsBackToTheOlderOneWhenTheNewerEnds) {
    Engine* outer = &engine();
    EXPECT_EQ(Engine::Current(), outer);
    {
        LogCapture log;
        // The newest engine becomes the current one. Leaving the block destroys it, and Current
        // must then return the outer engine, not null or a dead pointer.
        EngineHarness inner;
        EXPECT_EQ(Engine::Current(), &inner.engine());
    }
    EXPECT_EQ(Engine::Current(), outer);
}

}  // namespace
}  // namespace obl::test
