/*
 * Turns each co_await into a wait description and moves control between parent and child
 * coroutines. A wait is built from the scheduler's current time, then stored in the shared run
 * when the coroutine suspends, where the scheduler tests it. The run's current handle names the
 * innermost coroutine, the one to resume next.
 */
#include "engine/Routine.h"

#include "engine/RoutineScheduler.h"
#include "engine/ThreadCheck.h"

namespace obl {

namespace {
const Time& TimeOf(const RoutineRun* run) { return run->scheduler->GetTime(); }
}  // namespace

bool RoutineHandle::IsRunning() const {
    OBL_ASSERT_MAIN_THREAD();
    auto run = _run.lock();
    return run && !run->done;
}

void RoutineHandle::Stop() {
    OBL_ASSERT_MAIN_THREAD();
    if (auto run = _run.lock(); run && !run->done) {
        run->scheduler->Stop(*run);
    }
}

void WaitAwaiter::await_suspend(Routine::Handle h) {
    run->current = h;
    run->wait = std::move(wait);
}

std::coroutine_handle<> ChildAwaiter::await_suspend(Routine::Handle parent) noexcept {
    auto& cp = child._h.promise();
    cp.run = parent.promise().run;
    cp.continuation = parent;
    // The next resume must enter the child, not the parent. Returning the child's handle starts it
    // at once.
    cp.run->current = child._h;
    return child._h;
}

void ChildAwaiter::await_resume() {
    if (child._h && child._h.promise().exception) {
        std::rethrow_exception(child._h.promise().exception);
    }
}

std::coroutine_handle<> FinalAwaiter::await_suspend(Routine::Handle h) noexcept {
    auto& p = h.promise();
    if (p.continuation) {
        // The parent becomes current again before control passes to it. A root has no
        // continuation, so control returns to whoever resumed the run.
        p.run->current = p.continuation;
        return p.continuation;
    }
    return std::noop_coroutine();
}

WaitAwaiter Routine::promise_type::await_transform(NextFrame) {
    return {run, FrameWait{TimeOf(run).frameCount + 1}, false};
}

WaitAwaiter Routine::promise_type::await_transform(Seconds s) {
    const Time& t = TimeOf(run);
    // At time 10.0 in frame 100, a wait of 0.5 gives until 10.5 and minFrame 101, so even zero
    // seconds costs one frame.
    return {run, TimeWait{t.time + s.seconds, false, t.frameCount + 1}, false};
}

WaitAwaiter Routine::promise_type::await_transform(RealSeconds s) {
    const Time& t = TimeOf(run);
    return {run, TimeWait{t.realtimeSinceStartup + s.seconds, true, t.frameCount + 1}, false};
}

WaitAwaiter Routine::promise_type::await_transform(Until u) {
    // An empty condition counts as met and is never called.
    const bool ready = !u.condition || u.condition();
    return {run, ConditionWait{std::move(u.condition), true}, ready};
}

WaitAwaiter Routine::promise_type::await_transform(While w) {
    const bool ready = !w.condition || !w.condition();
    return {run, ConditionWait{std::move(w.condition), false}, ready};
}

WaitAwaiter Routine::promise_type::await_transform(const RoutineHandle& h) {
    return {run, RunWait{h.Run()}, !h.IsRunning()};
}

}  // namespace obl
