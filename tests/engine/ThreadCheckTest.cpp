// Main-thread checks: an entry point documented as main thread only aborts,
// naming itself, when another thread calls it while an engine lives; the
// thread that made the newest engine is the main thread.

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

#include "engine/Engine.h"
#include "engine/Event.h"
#include "engine/ManualClock.h"
#include "engine/ThreadCheck.h"
#include "tests/support/EngineFixture.h"

namespace obl::test {
namespace {

/// Runs `f` on a thread of its own and waits for it.
void OnOtherThread(const std::function<void()>& f) { std::thread(f).join(); }

// One call to try from the wrong thread. It runs twice on the same engine and object, first on the
// right thread and then on another, so it must be repeatable.
struct EntryPoint {
    const char* name;
    std::function<void(Engine&, SceneObject&)> call;
    /// What the abort message must name.
    const char* function;

    // Found by the test framework through argument-dependent lookup; without it, failure output
    // would show the raw bytes of the struct.
    friend void PrintTo(const EntryPoint& e, std::ostream* os) { *os << e.name; }
};

// The parameter is combined with the engine fixture, so the engine is made on the thread that runs
// the test, which thereby becomes the main thread.
class MainThreadEntryTest : public EngineTest, public ::testing::WithParamInterface<EntryPoint> {
protected:
    void SetUp() override {
        if (!MainThread::kChecked) {
            // Skipping in SetUp also skips the test body, which would otherwise wait for an abort
            // that cannot come.
            GTEST_SKIP() << "this build has no main-thread checks";
        }
        // The child re-runs the test from the start: forking a process with
        // threads is what the "fast" style warns about.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        object = &engine().CreateObject("Ziel");
    }
    SceneObject* object = nullptr;
};

TEST_P(MainThreadEntryTest, ACallFromAnotherThreadAbortsNamingTheFunction) {
    const EntryPoint& entry = GetParam();
    // Proves that the call works in itself, so the death below can only stem from the change of
    // thread.
    entry.call(engine(), *object);  // fine on the engine's own thread
    // The statement runs in a child process, so the abort leaves this process and its engine
    // intact. The expected text is a regular expression, which is why the table escapes the
    // parentheses of Step and uses a wildcard for the template argument of Event.
    EXPECT_DEATH(OnOtherThread([&] { entry.call(engine(), *object); }),
                 std::string(entry.function) + ".* is main thread only");
}

// Suspends at once, so starting it does next to nothing beyond the start itself.
Routine Waits() { co_await NextFrame{}; }

struct Plain : Component {};

INSTANTIATE_TEST_SUITE_P(
    Engine, MainThreadEntryTest,
    ::testing::Values(
        EntryPoint{"Step", [](Engine& e, SceneObject&) { e.Step(); }, "obl::Engine::Step\\(\\)"},
        EntryPoint{"SetTimeScale", [](Engine& e, SceneObject&) { e.SetTimeScale(1.0f); }, "Engine::SetTimeScale"},
        EntryPoint{"CreateObject", [](Engine& e, SceneObject&) { e.CreateObject("x"); }, "Engine::CreateObject"},
        EntryPoint{"LoadScene", [](Engine& e, SceneObject&) { (void)e.LoadScene("nirgends"); }, "Engine::LoadScene"},
        EntryPoint{"FindObject", [](Engine& e, SceneObject&) { (void)e.FindObject("Ziel"); }, "Engine::FindObject"},
        EntryPoint{"SetActive", [](Engine&, SceneObject& o) { o.SetActive(true); }, "SceneObject::SetActive"},
        EntryPoint{"AddComponent", [](Engine&, SceneObject& o) { o.AddComponent<Plain>(); },
                   "SceneObject::AddComponent"},
        EntryPoint{"SetPosition",
                   [](Engine&, SceneObject& o) {
                       o.transform().SetPosition({1.0f, 0.0f, 0.0f});
                   },
                   "Transform::SetPosition"},
        EntryPoint{"StartRoutine",
                   [](Engine&, SceneObject& o) {
                       // The second call finds the component that the first one added and reuses
                       // it, so that the thread check reached is the one in StartRoutine and not
                       // the one in AddComponent.
                       Component& c = o.GetComponent<Plain>() ? *o.GetComponent<Plain>() : o.AddComponent<Plain>();
                       (void)c.StartRoutine(Waits());
                   },
                   "Component::StartRoutine"},
        EntryPoint{"EventInvoke",
                   [](Engine&, SceneObject&) {
                       // Static, so it is constructed during the first call, on the right thread.
                       // An event is given no engine, so its check has to find the main thread on
                       // its own.
                       static Event<int> event;
                       event.Invoke(1);
                   },
                   "Event<.*>::Invoke"}),
    [](const auto& info) { return std::string(info.param.name); });

// Does not derive from the engine fixture, because these tests decide for themselves when engines
// begin and end.
class MainThreadTest : public ::testing::Test {
protected:
    static std::unique_ptr<Engine> MakeEngine() { return std::make_unique<Engine>(std::make_unique<ManualClock>()); }
};

TEST_F(MainThreadTest, WithoutAnEngineEveryThreadMayCall) {
    // An engine left over from elsewhere would make its thread the main one and spoil the premise.
    ASSERT_EQ(Engine::Current(), nullptr);
    // Starts as the opposite of the expected result, so the check fails if the thread did not
    // write it.
    bool onMain = false;
    OnOtherThread([&] { onMain = MainThread::IsCurrent(); });
    EXPECT_TRUE(onMain);
}

TEST_F(MainThreadTest, TheNewestEngineDecidesAndTheOlderOneDecidesAgainWhenItEnds) {
    auto ours = MakeEngine();
    // The two promises form a handshake: the first tells this thread that the worker's engine
    // exists, and the second keeps that engine alive until the check in between is done.
    std::promise<bool> theirsMade;
    std::promise<void> mayEnd;
    bool workerAfterItsEngineEnded = true;
    std::thread worker([&] {
        {
            // Confined to the inner block, so the engine is gone before the worker asks again
            // below it.
            auto theirs = MakeEngine();
            theirs->Step();
            theirsMade.set_value(MainThread::IsCurrent());
            mayEnd.get_future().wait();
        }
        workerAfterItsEngineEnded = MainThread::IsCurrent();
    });
    EXPECT_TRUE(theirsMade.get_future().get()) << "the worker's engine makes the worker the main thread";
    EXPECT_FALSE(MainThread::IsCurrent()) << "while the worker's engine lives";
    mayEnd.set_value();
    // The join also makes the worker's write to the plain bool visible here without a data race.
    worker.join();
    EXPECT_FALSE(workerAfterItsEngineEnded);
    EXPECT_TRUE(MainThread::IsCurrent());
    // Where the checks are compiled in, this would abort if the older engine's thread had not
    // become the main thread again.
    ours->Step();
}

}  // namespace
}  // namespace obl::test
