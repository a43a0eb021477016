// Scenes of the build: deferred load, destruction of the old scene, reload.

#include <gtest/gtest.h>

#include "engine/LogCapture.h"
#include "tests/support/EngineFixture.h"

namespace obl::test {
namespace {

// Counts Awake and OnDestroy calls across scene loads, so that the tests can tell how many objects
// each load built and removed. SetUp registers two scenes, whose builders each make a root and a
// child with one Counter apiece, which makes every load worth two awakes. A load requested through
// LoadScene waits for the end of the frame, so tests step once before they look, while
// LoadSceneImmediately needs no step.
struct Counter : Component {
    static inline int awakes = 0;
    static inline int destroys = 0;
    std::string setting;
    std::string seenInAwake;
    void Awake() override {
        ++awakes;
        // Keeps what was set at the moment of Awake, which lets a test prove that the builder had
        // finished first.
        seenInAwake = setting;
    }
    void OnDestroy() override { ++destroys; }
};

class SceneTest : public EngineTest {
protected:
    void SetUp() override {
        // The counters are static and would otherwise carry over from one test to the next.
        Counter::awakes = Counter::destroys = 0;
        for (const char* name : {"Start", "Schule"}) {
            // The lambda copies the pointer to a string literal, which stays valid for as long as
            // the engine keeps the builder.
            engine().AddSceneToBuild({name, "", [name](Engine& e) {
                                          auto& c = e.CreateObject(std::string(name) + "-root").AddComponent<Counter>();
                                          // Assigned after AddComponent. Awake still has to see
                                          // it, so components made by a builder may wake only once
                                          // the builder has set them up.
                                          c.setting = name;
                                          e.CreateObject("child", &c.gameObject()).AddComponent<Counter>();
                                      }});
        }
    }
};

TEST_F(SceneTest, BuildListAnswersCountPathAndIndex) {
    EXPECT_EQ(engine().sceneCountInBuildSettings(), 2);
    EXPECT_EQ(engine().ScenePathByBuildIndex(1), "Scenes/Schule.scene");
    EXPECT_EQ(engine().ScenePathByBuildIndex(7), "");
    // A scene can be looked up by its bare name or by its full path; an unknown one gives an empty
    // optional, since 0 is a valid index.
    EXPECT_EQ(engine().BuildIndexOf("Schule"), 1);
    EXPECT_EQ(engine().BuildIndexOf("Scenes/Start.scene"), 0);
    EXPECT_FALSE(engine().BuildIndexOf("Oefen").has_value());
}

TEST_F(SceneTest, LoadHappensAtEndOfFrameAndReplacesEveryObject) {
    engine().LoadSceneImmediately(0);
    EXPECT_EQ(Counter::awakes, 2);
    auto* root = engine().FindObject("Start-root");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetComponent<Counter>()->seenInAwake, "Start");
    // A Ref turns false when its object is destroyed, whereas the raw root pointer would dangle
    // after the step.
    Ref<SceneObject> old(root);
    Ref<SceneObject> oldChild(root->FindChild("child"));
    // Made at run time, not by the scene's builder: it belongs to the scene all the same.
    Ref<SceneObject> made(engine().CreateObject("made-later"));
    made->AddComponent<Counter>();

    EXPECT_TRUE(engine().LoadScene("Schule"));
    EXPECT_TRUE(old);  // not before the frame ends
    Step();
    EXPECT_FALSE(old);
    EXPECT_FALSE(oldChild);
    EXPECT_FALSE(made);
    // Root, child and the object made at run time: 2 + 1 = 3.
    EXPECT_EQ(Counter::destroys, 3);
    EXPECT_EQ(engine().ActiveScene().name, "Schule");
    EXPECT_EQ(engine().ActiveScene().buildIndex, 1);
    EXPECT_NE(engine().FindObject("Schule-root"), nullptr);
    EXPECT_EQ(engine().Roots().size(), 1u);
}

TEST_F(SceneTest, ReloadBuildsTheActiveSceneAgain) {
    engine().LoadSceneImmediately(1);
    Ref<SceneObject> first(engine().FindObject("Schule-root"));
    engine().ReloadActiveScene();
    Step();
    EXPECT_FALSE(first);
    EXPECT_NE(engine().FindObject("Schule-root"), nullptr);
    // Two loads of two counters each give 4 awakes; only the first pair has been destroyed.
    EXPECT_EQ(Counter::awakes, 4);
    EXPECT_EQ(Counter::destroys, 2);
}

// Covers both overloads, by name and by index. Each refusal logs one error and leaves the active
// scene in place.
TEST_F(SceneTest, UnknownSceneIsLoggedAndIgnored) {
    LogCapture log;
    engine().LoadSceneImmediately(0);
    EXPECT_FALSE(engine().LoadScene("Nirgendwo"));
    EXPECT_FALSE(engine().LoadScene(5));
    Step();
    EXPECT_EQ(engine().ActiveScene().name, "Start");
    EXPECT_EQ(log.Count(LogLevel::Error, "not in the build"), 2);
}

}  // namespace
}  // namespace obl::test
