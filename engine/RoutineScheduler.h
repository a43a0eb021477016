#pragma once
// Owns every started routine and resumes them once per frame, in start order.
// Main thread only. Owned by the Engine.

#include <memory>
#include <vector>

#include "engine/Routine.h"
#include "engine/Time.h"

namespace obl {

class RoutineScheduler {
public:
    explicit RoutineScheduler(const Time& time) : _time(time) {}
    /// Stops every routine that is left (their locals' destructors run).
    ~RoutineScheduler();
    RoutineScheduler(const RoutineScheduler&) = delete;
    RoutineScheduler& operator=(const RoutineScheduler&) = delete;

    /// Runs `routine` at once up to its first wait and keeps it for later
    /// frames. `owner` may be null for routines that belong to no component.
    RoutineHandle Start(Component* owner, Routine routine);
    /// Stops one run (deferred to its next wait when it is executing now).
    void Stop(RoutineRun& run);
    /// Stops every run of a component.
    void StopAllOf(const Component* owner);
    /// The frame's routine phase: resumes every run whose wait is over.
    void ResumeReady();
    /// Number of runs not yet ended.
    std::size_t RunningCount() const;

    const Time& GetTime() const { return _time; }

private:
    bool IsReady(RoutineRun& run);
    void Step(RoutineRun& run);
    void Finish(RoutineRun& run);
    void Compact();

    const Time& _time;
    std::vector<std::shared_ptr<RoutineRun>> _runs;
};

}  // namespace obl
