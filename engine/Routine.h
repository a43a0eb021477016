#pragma once
// Frame routines: C++20 coroutines that run on the main thread across frames.
//
//   Routine Blink(Component& c) {
//       for (;;) { Toggle(); co_await Seconds{0.5}; }
//   }
//   RoutineHandle h = StartRoutine(Blink(*this));
//
// A Routine is started by Component::StartRoutine (it then runs at once up to
// its first wait) or awaited by another routine (`co_await Child();` starts the
// child at once and resumes the awaiting routine, in the same frame, when the
// child ends). Awaitables:
//   NextFrame{}        resumes in the next frame's routine phase
//   Seconds{s}         s seconds of scaled time (stands still at time scale 0)
//   RealSeconds{s}     s seconds of real time (runs on at time scale 0)
//   Until{pred}        until pred() is true; tested before the first wait
//   While{pred}        while pred() is true; tested before the first wait
//   Routine            runs the child and waits for its end
//   RoutineHandle      waits for a started routine to end (not owned)
//   T& with IsDone()   any asynchronous operation (HTTP request, tween, …)
// Timed waits resume at the earliest in the next frame.
//
// Lifetimes: a routine's parameters and locals live in its frame; what it
// refers to (captured by an Until/While condition, an awaited operation, a
// reference parameter) must outlive the wait, so pass by value where in
// doubt. A condition may stop its own routine (or deactivate its owner): the
// routine then ends without resuming. Main thread only.
//
// Build an awaitable that holds a callable (Until, While, a child routine
// made from a lambda) as a named local in its own statement and await the
// local: GCC 12 destroys such temporaries twice when they are made inside the
// co_await expression itself.
//
//   Until fertig{[this] { return _fertig; }};
//   co_await fertig;
//
// Stopping a routine destroys its coroutine frame and the frames of the
// routines it awaits, innermost first, so the destructors of their locals run:
// clean-up that must happen however a routine ends is an RAII guard in it.
// An exception escaping a child propagates into the awaiting routine; one
// escaping a started routine is logged as an error and ends that routine.

#include <concepts>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <variant>

namespace obl {

class Component;
class RoutineScheduler;
struct RoutineRun;

struct NextFrame {};
struct Seconds {
    double seconds = 0.0;
};
struct RealSeconds {
    double seconds = 0.0;
};
struct Until {
    std::function<bool()> condition;
};
struct While {
    std::function<bool()> condition;
};

template <class T>
concept AsyncOperation = requires(const T& t) {
    { t.IsDone() } -> std::convertible_to<bool>;
};

class RoutineHandle;

class [[nodiscard]] Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    Routine(Routine&& o) noexcept : _h(std::exchange(o._h, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            Reset();
            _h = std::exchange(o._h, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { Reset(); }

    /// True when this object still owns a coroutine frame.
    explicit operator bool() const { return static_cast<bool>(_h); }
    /// Gives up ownership of the frame (the scheduler takes it).
    Handle Release() { return std::exchange(_h, {}); }

private:
    friend struct promise_type;
    friend struct ChildAwaiter;
    explicit Routine(Handle h) : _h(h) {}
    void Reset() {
        if (_h) {
            std::exchange(_h, {}).destroy();
        }
    }
    Handle _h;
};

/// What a suspended routine waits for. Kept in its run; no allocation for the
/// frame and timed waits.
struct FrameWait {
    std::uint64_t frame = 0;
};
struct TimeWait {
    double until = 0.0;
    bool realTime = false;
    std::uint64_t minFrame = 0;
};
struct ConditionWait {
    std::function<bool()> condition;
    bool expected = true;
};
struct RunWait {
    std::weak_ptr<RoutineRun> run;
};
using RoutineWait = std::variant<std::monostate, FrameWait, TimeWait, ConditionWait, RunWait>;

/// One started routine with the chain of routines it awaits. Owned by the
/// scheduler; RoutineHandles observe it weakly.
struct RoutineRun {
    RoutineScheduler* scheduler = nullptr;
    Component* owner = nullptr;
    Routine::Handle root;
    Routine::Handle current;
    RoutineWait wait;
    bool running = false;
    bool stopRequested = false;
    bool done = false;
};

/// Handle to a started routine: tells whether it still runs and stops it.
/// Empty handles are valid and report "not running".
class RoutineHandle {
public:
    RoutineHandle() = default;
    explicit RoutineHandle(std::weak_ptr<RoutineRun> run) : _run(std::move(run)) {}

    bool IsRunning() const;
    /// Stops the routine and the routines it awaits; no-op when not running.
    /// A routine that stops itself ends at its next wait.
    void Stop();
    void Reset() { _run.reset(); }
    const std::weak_ptr<RoutineRun>& Run() const { return _run; }

private:
    std::weak_ptr<RoutineRun> _run;
};

/// Suspends on one of the waits above.
struct WaitAwaiter {
    RoutineRun* run;
    RoutineWait wait;
    bool ready;
    bool await_ready() const noexcept { return ready; }
    void await_suspend(Routine::Handle h);
    void await_resume() const noexcept {}
};

/// Starts an awaited child routine and resumes the parent when it ends.
struct ChildAwaiter {
    Routine child;
    bool await_ready() const noexcept { return !child._h || child._h.done(); }
    std::coroutine_handle<> await_suspend(Routine::Handle parent) noexcept;
    void await_resume();
};

struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(Routine::Handle h) noexcept;
    void await_resume() const noexcept {}
};

struct Routine::promise_type {
    RoutineRun* run = nullptr;
    Routine::Handle continuation;
    std::exception_ptr exception;

    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { exception = std::current_exception(); }

    WaitAwaiter await_transform(NextFrame);
    WaitAwaiter await_transform(Seconds s);
    WaitAwaiter await_transform(RealSeconds s);
    WaitAwaiter await_transform(Until u);
    WaitAwaiter await_transform(While w);
    WaitAwaiter await_transform(const RoutineHandle& h);
    ChildAwaiter await_transform(Routine&& child) { return ChildAwaiter{std::move(child)}; }
    template <AsyncOperation T>
    WaitAwaiter await_transform(T& op) {
        return await_transform(Until{[&op] { return static_cast<bool>(op.IsDone()); }});
    }
    template <class T>
    requires AsyncOperation<T> WaitAwaiter await_transform(const std::unique_ptr<T>& op) {
        return await_transform(*op);
    }
    template <class T>
    requires AsyncOperation<T> WaitAwaiter await_transform(const std::shared_ptr<T>& op) {
        return await_transform(*op);
    }
};

}  // namespace obl
