#pragma once
// Main-thread checks, after the sequence checkers of big code bases: what a
// header documents as "main thread only" says so at its entry points with
// OBL_ASSERT_MAIN_THREAD(). The main thread is the one that created the
// current engine (Engine::Current()); while no engine lives nothing is
// checked, so value types work in plain tests. A call from any other thread
// prints the function's signature and aborts, at the call that broke the
// rule rather than at the data race it would cause later.
//
// On in builds without NDEBUG and in every build configured with
// OBL_THREAD_CHECKS (the sanitizer builds); elsewhere the macro is empty and
// costs nothing.

#include <source_location>
#include <thread>

#if !defined(NDEBUG) || defined(OBL_THREAD_CHECKS)
#define OBL_THREAD_CHECKS_ON 1
#define OBL_ASSERT_MAIN_THREAD() ::obl::MainThread::Check(std::source_location::current())
#else
#define OBL_THREAD_CHECKS_ON 0
#define OBL_ASSERT_MAIN_THREAD() static_cast<void>(0)
#endif

namespace obl {

class Engine;

class MainThread {
public:
    /// Whether this build checks (the tests of the checks ask).
    static constexpr bool kChecked = OBL_THREAD_CHECKS_ON == 1;

    /// True on the current engine's thread, and while no engine lives.
    static bool IsCurrent();
    /// Aborts, naming `where`'s function, unless IsCurrent().
    static void Check(const std::source_location& where);

private:
    friend class Engine;
    /// The engine publishes its owner's id here when it becomes current and
    /// the next one's (or none) when it ends. Any thread may read it.
    static void Set(std::thread::id owner);
};

}  // namespace obl
