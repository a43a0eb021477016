// Order and count of the lifecycle calls, activation, destruction and Refs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/LogCapture.h"
#include "tests/support/EngineFixture.h"

namespace obl::test {
namespace {

// Checks when the engine calls the lifecycle hooks, by writing them down as text. Each Recorder
// appends its tag and the hook's name to the vector that this pointer names, and the fixture
// points it at its own vector for the length of a test. The tests then create, switch or destroy
// objects, step frames and compare what Take returns with the expected order.
std::vector<std::string>* g_calls = nullptr;

class Recorder : public Component {
public:
    // Read when a hook runs. Awake and OnEnable normally run inside AddComponent, before the
    // caller can set a tag, so they are recorded under the default r.
    std::string tag = "r";

protected:
    void Awake() override { Rec("Awake"); }
    void OnEnable() override { Rec("OnEnable"); }
    void Start() override { Rec("Start"); }
    void Update() override { Rec("Update"); }
    void LateUpdate() override { Rec("LateUpdate"); }
    void OnDisable() override { Rec("OnDisable"); }
    void OnDestroy() override { Rec("OnDestroy"); }

private:
    void Rec(const char* what) {
        // Null outside a running test: a hook that fires after TearDown is dropped.
        if (g_calls) {
            g_calls->push_back(tag + ":" + what);
        }
    }
};

class LifecycleTest : public EngineTest {
protected:
    void SetUp() override { g_calls = &calls; }
    // The vector below is destroyed before the base fixture, so a hook run from the base's
    // destruction must not find a pointer to it.
    void TearDown() override { g_calls = nullptr; }
    // Hands over the calls and leaves the vector empty, so each comparison sees just what happened
    // since the last Take.
    std::vector<std::string> Take() { return std::exchange(calls, {}); }
    std::vector<std::string> calls;
};

using V = std::vector<std::string>;

TEST_F(LifecycleTest, FirstFramesRunInDocumentedOrder) {
    SceneObject& o = engine().CreateObject("o");
    o.AddComponent<Recorder>();
    EXPECT_EQ(Take(), (V{"r:Awake", "r:OnEnable"}));
    Step();
    EXPECT_EQ(Take(), (V{"r:Start", "r:Update", "r:LateUpdate"}));
    Step();
    EXPECT_EQ(Take(), (V{"r:Update", "r:LateUpdate"}));
}

TEST_F(LifecycleTest, LateUpdateRunsAfterEveryUpdateOfTheFrame) {
    SceneObject& o = engine().CreateObject("o");
    o.AddComponent<Recorder>().tag = "a";
    engine().CreateObject("p").AddComponent<Recorder>().tag = "b";
    Step();
    // Drops the calls of the first frame, which also hold Awake, OnEnable and Start.
    Take();
    Step();
    EXPECT_EQ(Take(), (V{"a:Update", "b:Update", "a:LateUpdate", "b:LateUpdate"}));
}

// Never ends by itself, so the caller has to stop it. It keeps a reference to the vector, which
// must outlive the routine. The wait comes before the push, so starting the routine records
// nothing.
Routine RecordEachFrame(std::vector<std::string>& calls) {
    for (;;) {
        co_await NextFrame{};
        calls.push_back("routine");
    }
}

TEST_F(LifecycleTest, RoutinesResumeAfterEveryUpdateAndBeforeAnyLateUpdate) {
    auto& a = engine().CreateObject("a").AddComponent<Recorder>();
    a.tag = "a";
    engine().CreateObject("b").AddComponent<Recorder>().tag = "b";
    Step();
    auto h = a.StartRoutine(RecordEachFrame(calls));
    Take();
    Step();
    EXPECT_EQ(Take(), (V{"a:Update", "b:Update", "routine", "a:LateUpdate", "b:LateUpdate"}));
    h.Stop();
}

TEST_F(LifecycleTest, InactiveObjectAwakesOnFirstActivationOnly) {
    SceneObject& o = engine().CreateObject("o");
    o.SetActive(false);
    o.AddComponent<Recorder>();
    Step();
    // Neither adding the component nor a whole frame wakes it while its object is inactive.
    EXPECT_TRUE(Take().empty());
    o.SetActive(true);
    EXPECT_EQ(Take(), (V{"r:Awake", "r:OnEnable"}));
    o.SetActive(false);
    o.SetActive(true);
    EXPECT_EQ(Take(), (V{"r:OnDisable", "r:OnEnable"}));
    Step();
    // Start was still owed: no frame had run since the object became active, and switching it off
    // and on did not use it up.
    EXPECT_EQ(Take(), (V{"r:Start", "r:Update", "r:LateUpdate"}));
}

TEST_F(LifecycleTest, DeactivatingParentDisablesComponentsBelow) {
    SceneObject& parent = engine().CreateObject("parent");
    SceneObject& child = engine().CreateObject("child", &parent);
    auto& r = child.AddComponent<Recorder>();
    Take();
    parent.SetActive(false);
    EXPECT_EQ(Take(), (V{"r:OnDisable"}));
    // The component and its own object were not switched off; an inactive parent is enough to make
    // this false.
    EXPECT_FALSE(r.isActiveAndEnabled());
    Step();
    EXPECT_TRUE(Take().empty());
    parent.SetActive(true);
    EXPECT_EQ(Take(), (V{"r:OnEnable"}));
}

TEST_F(LifecycleTest, DisabledComponentGetsStartWhenFirstEnabled) {
    SceneObject& o = engine().CreateObject("o");
    auto& r = o.AddComponent<Recorder>();
    // Awake and OnEnable have already run inside AddComponent, but no frame has, so Start is still
    // to come.
    r.SetEnabled(false);
    Take();
    Step();
    EXPECT_TRUE(Take().empty());
    r.SetEnabled(true);
    Step();
    EXPECT_EQ(Take(), (V{"r:OnEnable", "r:Start", "r:Update", "r:LateUpdate"}));
}

TEST_F(LifecycleTest, AwakeBatchDefersAwakeUntilSettingsAreSet) {
    std::string seen;
    struct Reader : Component {
        std::string setting;
        // Awake writes through this pointer without a check, so it has to be set before Awake
        // runs.
        std::string* out = nullptr;
        void Awake() override { *out = setting; }
    };
    {
        // Without the batch, Awake would run inside AddComponent while out is still null. The
        // batch holds it back until the end of this block, when both fields are set.
        Engine::AwakeBatch batch(engine());
        auto& r = engine().CreateObject("o").AddComponent<Reader>();
        r.out = &seen;
        r.setting = "configured";
        EXPECT_EQ(seen, "");
    }
    EXPECT_EQ(seen, "configured");
}

TEST_F(LifecycleTest, DestroyIsDeferredToEndOfFrameAndCallsOnDestroyOnce) {
    SceneObject& o = engine().CreateObject("o");
    auto& r = o.AddComponent<Recorder>();
    Ref<Recorder> ref(r);
    Ref<SceneObject> objRef(o);
    Step();
    Take();
    engine().Destroy(o);
    // A second request for the same object must not lead to a second OnDestroy.
    engine().Destroy(o);
    EXPECT_TRUE(ref);  // still there until the frame ends
    Step();
    // The object still takes part in the frame that ends it; OnDisable and OnDestroy follow after
    // LateUpdate.
    EXPECT_EQ(Take(), (V{"r:Update", "r:LateUpdate", "r:OnDisable", "r:OnDestroy"}));
    EXPECT_FALSE(ref);
    EXPECT_FALSE(objRef);
    EXPECT_EQ(ref.Get(), nullptr);
}

TEST_F(LifecycleTest, DestroyingParentDestroysChildrenAndTheirComponents) {
    SceneObject& parent = engine().CreateObject("parent");
    SceneObject& child = engine().CreateObject("child", &parent);
    child.AddComponent<Recorder>().tag = "c";
    Ref<SceneObject> childRef(child);
    Take();
    engine().Destroy(parent);
    // The child already goes with its parent, and here it is queued in its own right too.
    engine().Destroy(child);  // both queued: must not double-destroy
    Step();
    auto c = Take();
    EXPECT_EQ(std::count(c.begin(), c.end(), "c:OnDestroy"), 1);
    EXPECT_FALSE(childRef);
    EXPECT_TRUE(engine().Roots().empty());
}

TEST_F(LifecycleTest, ExceptionInHookIsLoggedAndFrameGoesOn) {
    struct Thrower : Component {
        void Update() override { throw std::runtime_error("boom"); }
    };
    LogCapture log;
    engine().CreateObject("bad").AddComponent<Thrower>();
    // Created after the throwing object, so its LateUpdate shows that the exception did not cut
    // the frame short.
    engine().CreateObject("good").AddComponent<Recorder>();
    Step();
    EXPECT_EQ(log.Count(LogLevel::Error, "boom"), 1);
    auto c = Take();
    EXPECT_NE(std::find(c.begin(), c.end(), "r:LateUpdate"), c.end());
}

TEST_F(LifecycleTest, ComponentAddedDuringUpdateStartsNextFrame) {
    struct Spawner : Component {
        // Without this flag a further Recorder would be added in each frame.
        bool done = false;
        void Update() override {
            if (done) {
                return;
            }
            done = true;
            gameObject().AddComponent<Recorder>().tag = "new";
        }
    };
    engine().CreateObject("o").AddComponent<Spawner>();
    Step();
    EXPECT_EQ(Take(), (V{"r:Awake", "r:OnEnable"}));  // tag is set after AddComponent
    Step();
    EXPECT_EQ(Take(), (V{"new:Start", "new:Update", "new:LateUpdate"}));
}

TEST_F(LifecycleTest, EngineTeardownDestroysEverything) {
    // A second engine beside the fixture's, so that it can be destroyed while the fixture still
    // collects calls.
    auto h = std::make_unique<EngineHarness>();
    h->engine().CreateObject("o").AddComponent<Recorder>();
    Take();
    // No frame has run, so there was no Start, but OnDisable and OnDestroy still come as a pair.
    h.reset();
    EXPECT_EQ(Take(), (V{"r:OnDisable", "r:OnDestroy"}));
}

}  // namespace
}  // namespace obl::test
