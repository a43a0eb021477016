#pragma once
// A thread that is joined when its owner lets it go, as std::jthread is, for
// every standard library we build with: the one of the headsets' toolchain
// has no jthread without its experimental switch. There is no stop token:
// an owner that must tell its thread to end keeps a flag under its own mutex,
// next to the condition the thread waits on, so no wake-up is lost.
//
// Declare it after everything its thread uses: members go in reverse order,
// so the thread is joined before what it reads is destroyed.

#include <concepts>
#include <thread>
#include <utility>

namespace obl {

class JoiningThread {
public:
    JoiningThread() noexcept = default;
    template <class F>
    requires(!std::same_as<F, JoiningThread>) explicit JoiningThread(F work) : _thread(std::move(work)) {}
    ~JoiningThread() { Join(); }
    JoiningThread(JoiningThread&&) noexcept = default;
    /// Joins the thread held so far before it takes `other`'s.
    JoiningThread& operator=(JoiningThread&& other) noexcept {
        if (this != &other) {
            Join();
            _thread = std::move(other._thread);
        }
        return *this;
    }
    JoiningThread(const JoiningThread&) = delete;
    JoiningThread& operator=(const JoiningThread&) = delete;

    /// Waits for the thread to end; nothing when there is none (or it was joined).
    void Join() {
        if (_thread.joinable()) {
            _thread.join();
        }
    }

private:
    std::thread _thread;
};

}  // namespace obl
