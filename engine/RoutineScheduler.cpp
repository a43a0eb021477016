/*
 * Drives started routines from their first step to the destruction of their coroutine frames.
 * Start runs a routine up to its first wait, and ResumeReady later tests the stored waits and
 * steps those that are over. Both go through Step, which finishes a run that has ended or was
 * asked to stop. Finished runs stay in the list, marked done, until the end of the next
 * ResumeReady, so indexes hold while routine code starts or stops others.
 */
#include "engine/RoutineScheduler.h"

#include <algorithm>
#include <exception>
#include <string>

#include "engine/Component.h"
#include "engine/Describe.h"
#include "engine/Log.h"
#include "engine/ThreadCheck.h"

namespace obl {

RoutineScheduler::~RoutineScheduler() {
    for (std::size_t i = 0; i < _runs.size(); ++i) {
        if (!_runs[i]->done) {
            Finish(*_runs[i]);
        }
    }
}

RoutineHandle RoutineScheduler::Start(Component* owner, Routine routine) {
    OBL_ASSERT_MAIN_THREAD();
    if (!routine) {
        return {};
    }
    auto run = std::make_shared<RoutineRun>();
    run->scheduler = this;
    run->owner = owner;
    run->root = routine.Release();
    // Must be set before the first step: the routine's waits read the time through this pointer.
    run->root.promise().run = run.get();
    run->current = run->root;
    _runs.push_back(run);
    Step(*run);
    return RoutineHandle(run);
}

void RoutineScheduler::Stop(RoutineRun& run) {
    OBL_ASSERT_MAIN_THREAD();
    if (run.done) {
        return;
    }
    if (run.running) {
        // A coroutine that is executing, or whose condition is, can't be destroyed under itself.
        // Step or IsReady sees the flag once control is back and finishes the run then.
        run.stopRequested = true;
        return;
    }
    Finish(run);
}

void RoutineScheduler::StopAllOf(const Component* owner) {
    OBL_ASSERT_MAIN_THREAD();
    // Index loop: finishing a run may start or stop others.
    for (std::size_t i = 0; i < _runs.size(); ++i) {
        RoutineRun& run = *_runs[i];
        if (run.owner == owner && !run.done) {
            Stop(run);
        }
    }
}

void RoutineScheduler::ResumeReady() {
    OBL_ASSERT_MAIN_THREAD();
    // Runs started during this pass have already taken their first step in Start, so the fixed
    // count leaves them for the next pass.
    const std::size_t count = _runs.size();
    for (std::size_t i = 0; i < count; ++i) {
        RoutineRun& run = *_runs[i];
        if (!run.done && IsReady(run)) {
            Step(run);
        }
    }
    Compact();
}

std::size_t RoutineScheduler::RunningCount() const {
    return static_cast<std::size_t>(std::count_if(_runs.begin(), _runs.end(), [](const auto& r) { return !r->done; }));
}

bool RoutineScheduler::IsReady(RoutineRun& run) {
    return std::visit(
        [&](auto& w) -> bool {
            using W = std::decay_t<decltype(w)>;
            if constexpr (std::is_same_v<W, std::monostate>) {
                return true;
            } else if constexpr (std::is_same_v<W, FrameWait>) {
                return _time.frameCount >= w.frame;
            } else if constexpr (std::is_same_v<W, TimeWait>) {
                const double now = w.realTime ? _time.realtimeSinceStartup : _time.time;
                return _time.frameCount >= w.minFrame && now >= w.until;
            } else if constexpr (std::is_same_v<W, ConditionWait>) {
                // The condition lives in run.wait: a stop from inside it (the
                // owner deactivated, the handle stopped) must wait until it
                // has returned, so the run counts as running meanwhile.
                run.running = true;
                bool met = false;
                try {
                    met = w.condition() == w.expected;
                } catch (...) {
                    Log::Error("Routine condition failed: " + Describe(std::current_exception()), run.owner);
                    run.stopRequested = true;
                }
                run.running = false;
                if (run.stopRequested) {
                    // Replaces run.wait and with it the condition, so w must not be touched after
                    // this call.
                    Finish(run);
                    return false;
                }
                return met;
            } else {
                auto other = w.run.lock();
                return !other || other->done;
            }
        },
        run.wait);
}

void RoutineScheduler::Step(RoutineRun& run) {
    // Drops the old wait, with whatever its condition captured, before the routine goes on and
    // stores its next one.
    run.wait = std::monostate{};
    run.running = true;
    run.current.resume();
    run.running = false;
    // The run ends with its root, whichever coroutine was resumed. An exception in a child reaches
    // this point only if its parents let it through.
    if (run.root.done()) {
        if (auto& e = run.root.promise().exception) {
            Log::Error("Routine ended by an exception: " + Describe(e), run.owner);
        }
        Finish(run);
    } else if (run.stopRequested) {
        Finish(run);
    }
}

void RoutineScheduler::Finish(RoutineRun& run) {
    if (run.done) {
        return;
    }
    // Marked first because destroying the frame runs destructors of locals, and these may call
    // Stop on this same run, which then does nothing.
    run.done = true;
    run.wait = std::monostate{};
    run.current = {};
    if (auto root = std::exchange(run.root, {})) {
        root.destroy();
    }
}

void RoutineScheduler::Compact() {
    std::erase_if(_runs, [](const auto& r) { return r->done; });
}

}  // namespace obl
