// Frame routines: waits, nesting, stopping, destruction and exceptions.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/LogCapture.h"
#include "tests/support/EngineFixture.h"

namespace obl::test {
namespace {

// Runs coroutines on a component frame by frame and checks when they resume, end and clean up.
// StartRoutine runs a body at once to its first wait; Step or RunFor then advances the engine, and
// the returned handle tells whether the routine still runs, or stops it. The routines report
// through references and pointers to the fixture's trace or to a test's locals, so those must stay
// alive as long as the coroutine may touch them. Guards inside the routines show when their locals
// are destroyed.
class Host : public Component {};

/// Sets a flag when destroyed: shows that a routine's locals were cleaned up.
struct Guard {
    // Written from the destructor, so the bool must still exist when the coroutine frame goes,
    // which may be long after the last resume.
    bool* flag;
    explicit Guard(bool* f) : flag(f) {}
    ~Guard() { *flag = true; }
};

class RoutineTest : public EngineTest {
protected:
    Host& host = engine().CreateObject("host").AddComponent<Host>();
    // Shared by the routines of a test, so the order of entries is the order in which their code
    // ran.
    std::vector<std::string> trace;
};

// With frames = 2 this writes f0 during the start, f1 one frame later and end a frame after that.
// With 0 it writes end without waiting.
Routine WaitFrames(std::vector<std::string>& trace, int frames) {
    for (int i = 0; i < frames; ++i) {
        trace.push_back("f" + std::to_string(i));
        co_await NextFrame{};
    }
    trace.push_back("end");
}

TEST_F(RoutineTest, StartRunsToFirstWaitAndNextFrameResumesOneFrameLater) {
    auto h = host.StartRoutine(WaitFrames(trace, 2));
    // No Step has run yet: f0 was written inside StartRoutine.
    EXPECT_EQ(trace, (std::vector<std::string>{"f0"}));
    Step();
    EXPECT_EQ(trace.back(), "f1");
    Step();
    EXPECT_EQ(trace.back(), "end");
    EXPECT_FALSE(h.IsRunning());
}

struct TimedCase {
    const char* name;
    bool realTime;
    float timeScale;
    bool resumesAfterTwoSeconds;
};

// WithParamInterface adds the parameter to a fixture that is already a GoogleTest fixture;
// TestWithParam would bring in a second Test base.
class TimedWaitTest : public RoutineTest, public ::testing::WithParamInterface<TimedCase> {};

// The 1.5 s wait lies between the two checks of the test, at 1 s and at 2 s.
Routine WaitTimed(bool realTime, bool& done) {
    if (realTime) {
        co_await RealSeconds{1.5};
    } else {
        co_await Seconds{1.5};
    }
    done = true;
}

TEST_P(TimedWaitTest, ScaledWaitStandsStillAtTimeScaleZeroRealWaitDoesNot) {
    const TimedCase& c = GetParam();
    engine().SetTimeScale(c.timeScale);
    bool done = false;
    host.StartRoutine(WaitTimed(c.realTime, done));
    RunFor(1.0, 0.1);
    EXPECT_FALSE(done);
    RunFor(1.0, 0.1);
    EXPECT_EQ(done, c.resumesAfterTwoSeconds);
}

// After 2 s of real time the scaled clock has moved 2 s at scale 1, 1 s at scale 0.5 and nothing
// at scale 0, so only the first passes 1.5 s. The real waits pass it whatever the scale.
INSTANTIATE_TEST_SUITE_P(Waits, TimedWaitTest,
                         ::testing::Values(TimedCase{"scaled", false, 1.0f, true},
                                           TimedCase{"scaledPaused", false, 0.0f, false},
                                           TimedCase{"scaledHalf", false, 0.5f, false},
                                           TimedCase{"real", true, 1.0f, true},
                                           TimedCase{"realPaused", true, 0.0f, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The flag comes by reference so that the condition sees changes the test makes while the routine
// is suspended; a copy would keep its first value.
Routine UntilRoutine(const bool& flag, int& passes) {
    Until wasSet{[&] { return flag; }};
    co_await wasSet;
    ++passes;
}

// The mirror of Until: it waits as long as the condition is true, so a false flag lets it through
// at once.
Routine WhileRoutine(const bool& flag, int& passes) {
    While wasSet{[&] { return flag; }};
    co_await wasSet;
    ++passes;
}

TEST_F(RoutineTest, UntilAndWhileTestTheirConditionBeforeWaiting) {
    bool yes = true;
    bool no = false;
    int passes = 0;
    host.StartRoutine(UntilRoutine(yes, passes));
    host.StartRoutine(WhileRoutine(no, passes));
    EXPECT_EQ(passes, 2);  // neither waited a frame

    bool later = false;
    host.StartRoutine(UntilRoutine(later, passes));
    Step();
    EXPECT_EQ(passes, 2);
    // Setting the flag resumes nothing by itself; the condition is tested again in the next frame.
    later = true;
    Step();
    EXPECT_EQ(passes, 3);
}

// Needs two frames after its start to reach child-end. The guard also fires when the frame is
// destroyed at one of the waits, which is how the tests see a stopped child.
Routine Child(std::vector<std::string>& trace, bool* cleaned) {
    Guard g(cleaned);
    trace.push_back("child-start");
    co_await NextFrame{};
    co_await NextFrame{};
    trace.push_back("child-end");
}

Routine Parent(std::vector<std::string>& trace, bool* childCleaned, bool* parentCleaned) {
    Guard g(parentCleaned);
    trace.push_back("parent-start");
    co_await Child(trace, childCleaned);
    trace.push_back("parent-after");
    // Keeps the parent alive for one more frame after the child has ended, so that a test can tell
    // the child's cleanup from the parent's.
    co_await NextFrame{};
}

TEST_F(RoutineTest, AwaitingARoutineResumesWhenItEnds) {
    bool c = false, p = false;
    auto h = host.StartRoutine(Parent(trace, &c, &p));
    EXPECT_EQ(trace, (std::vector<std::string>{"parent-start", "child-start"}));
    Step();
    // The child has passed the first of its two waits, which writes nothing.
    EXPECT_EQ(trace.size(), 2u);
    Step();
    // The parent goes on in the same frame in which the child ends, without losing a frame in
    // between.
    EXPECT_EQ(trace, (std::vector<std::string>{"parent-start", "child-start", "child-end", "parent-after"}));
    EXPECT_TRUE(c);
    EXPECT_FALSE(p);
    h.Stop();  // its guard points at this test's locals
}

TEST_F(RoutineTest, StoppingARoutineStopsTheRoutinesItAwaitsAndRunsTheirDestructors) {
    bool c = false, p = false;
    auto h = host.StartRoutine(Parent(trace, &c, &p));
    Step();
    h.Stop();
    // Both flags are set before another frame runs: Stop destroys the waiting parent and the child
    // it awaits at once.
    EXPECT_TRUE(c);
    EXPECT_TRUE(p);
    // Gives a routine that was wrongly left scheduled time to write child-end.
    RunFor(0.5);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "child-end"), 0);
    EXPECT_FALSE(h.IsRunning());
}

TEST_F(RoutineTest, DestroyingTheComponentEndsAllItsRoutinesAndRunsDestructors) {
    // a belongs to the child awaited by the first routine, b to its parent, and c to the child
    // started on its own.
    bool a = false, b = false, c = false;
    host.StartRoutine(Parent(trace, &a, &b));
    auto h2 = host.StartRoutine(Child(trace, &c));
    engine().Destroy(host);
    EXPECT_FALSE(a);  // deferred to the end of the frame
    Step();
    EXPECT_TRUE(a && b && c);
    EXPECT_FALSE(h2.IsRunning());
    EXPECT_EQ(engine().routines().RunningCount(), 0u);
}

TEST_F(RoutineTest, DeactivatingTheObjectEndsItsRoutines) {
    bool c = false;
    auto h = host.StartRoutine(Child(trace, &c));
    host.gameObject().SetActive(false);
    // Unlike Destroy, deactivating ends the routines within the call, so no Step is needed before
    // the check.
    EXPECT_TRUE(c);
    EXPECT_FALSE(h.IsRunning());
}

Routine Throws(bool* cleaned) {
    Guard g(cleaned);
    // Waiting first makes the exception come out of a resume in the frame loop rather than out of
    // StartRoutine.
    co_await NextFrame{};
    throw std::runtime_error("kaputt");
}

Routine Catches(bool* cleaned, std::string& caught) {
    try {
        // The exception of the awaited routine is thrown again at this co_await, so an ordinary
        // try block catches it.
        co_await Throws(cleaned);
    } catch (const std::exception& e) {
        caught = e.what();
    }
}

TEST_F(RoutineTest, ThrowingRoutineIsLoggedAndEndsWhileOthersRunOn) {
    LogCapture log;
    bool cleaned = false;
    auto bad = host.StartRoutine(Throws(&cleaned));
    auto good = host.StartRoutine(WaitFrames(trace, 3));
    // Both routines are resumed in this one frame; the exception of the first must not keep the
    // second from going on.
    Step();
    EXPECT_FALSE(bad.IsRunning());
    EXPECT_TRUE(cleaned);
    EXPECT_EQ(log.Count(LogLevel::Error, "kaputt"), 1);
    EXPECT_TRUE(good.IsRunning());
    RunFor(0.1);
    EXPECT_EQ(trace.back(), "end");
}

TEST_F(RoutineTest, ExceptionOfAnAwaitedRoutineReachesTheAwaitingRoutine) {
    LogCapture log;
    bool cleaned = false;
    std::string caught;
    host.StartRoutine(Catches(&cleaned, caught));
    Step();
    EXPECT_EQ(caught, "kaputt");
    // An exception that the awaiting routine catches is not reported as an error.
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

Routine WaitForHandle(RoutineHandle h, bool& done) {
    co_await h;
    done = true;
}

TEST_F(RoutineTest, AwaitingAHandleResumesWhenThatRoutineEnds) {
    auto h = host.StartRoutine(WaitFrames(trace, 2));
    bool done = false;
    host.StartRoutine(WaitForHandle(h, done));
    Step();
    EXPECT_FALSE(done);
    Step();  // WaitFrames ends in this frame's routine phase
    // One more frame, so the check holds whether the waiter resumes in the frame in which the
    // other routine ended or in the one after.
    Step();
    EXPECT_TRUE(done);
}

// Has no engine base class: a const IsDone() is enough to make a type awaitable in a routine.
struct FakeOperation {
    bool done = false;
    bool IsDone() const { return done; }
};

Routine WaitForOperation(FakeOperation& op, bool& done) {
    co_await op;
    done = true;
}

TEST_F(RoutineTest, AwaitsAnyOperationWithIsDone) {
    FakeOperation op;
    bool done = false;
    host.StartRoutine(WaitForOperation(op, done));
    Step();
    EXPECT_FALSE(done);
    op.done = true;
    Step();
    EXPECT_TRUE(done);
}

// Takes the handle by reference because it is assigned only after StartRoutine has returned. The
// first wait puts Stop after that assignment; without it the routine would stop a handle that is
// still empty.
Routine StopsItself(RoutineHandle& self, std::vector<std::string>& trace) {
    co_await NextFrame{};
    self.Stop();
    trace.push_back("after-stop");  // runs on until the next wait
    co_await NextFrame{};
    trace.push_back("never");
}

TEST_F(RoutineTest, RoutineStoppingItselfEndsAtItsNextWait) {
    RoutineHandle self;
    self = host.StartRoutine(StopsItself(self, trace));
    RunFor(0.2);
    EXPECT_EQ(trace, (std::vector<std::string>{"after-stop"}));
    EXPECT_FALSE(self.IsRunning());
}

TEST_F(RoutineTest, InactiveObjectRefusesToStartRoutines) {
    LogCapture log;
    host.gameObject().SetActive(false);
    auto h = host.StartRoutine(WaitFrames(trace, 1));
    EXPECT_FALSE(h.IsRunning());
    // The body was not run even to its first wait, which would have left f0 here.
    EXPECT_TRUE(trace.empty());
    EXPECT_EQ(log.Count(LogLevel::Error, "inactive"), 1);
}

}  // namespace
}  // namespace obl::test
